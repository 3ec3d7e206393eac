#pragma once

// Typed binding: turns an ordinary C++ callable into a BoundFunction.
//
//   view->Bind("add", [](int a, int b) { return a + b; });
//   view->Bind("join", [](std::string sep, webview2::Variadic<std::string> parts) { ... });
//   view->Bind("load", [](std::string path) -> std::pair<Document, webview2::Error> { ... });
//
// Parameters: any type nlohmann/json can decode into (numbers, strings,
// booleans, containers, nlohmann::json, your own types with from_json), taken
// by value or by reference; std::string_view is decoded as a string. A
// Variadic<T> as the last parameter takes the remaining arguments, none or
// more. RawJson receives an argument's JSON text exactly as the page wrote it.
// Numbers are decoded strictly: an integer parameter refuses a fraction, an
// exponent, a truth value or a number outside its type's range, also inside
// standard containers (members of your own types follow your from_json).
//
// Results: none (void); an Error; a value nlohmann/json can write; or a value
// and an Error, as std::pair<T, Error> or std::tuple<T, Error>. Other tuples
// and pairs that hold an Error are refused when the program is compiled, as is
// a parameter or result type that cannot be decoded or written. An exception
// thrown by the function rejects the call with its text.

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "webview2/bridge/bound_function.h"
#include "webview2/base/error.h"
#include "webview2/bridge/json_codec.h"

namespace webview2 {

// The variadic tail: as the last parameter, takes every remaining argument.
template <class T>
struct Variadic : std::vector<T> {
  using std::vector<T>::vector;
};

// An argument's JSON text, exactly as the page sent it (numbers of any size and
// precision, escapes as written).
struct RawJson {
  std::string text;
};

namespace bind_detail {

template <class T>
struct variadicOf {
  static constexpr bool value = false;
};
template <class T>
struct variadicOf<Variadic<T>> {
  static constexpr bool value = true;
  using element = T;
};
template <class T>
inline constexpr bool isVariadic = variadicOf<std::remove_cvref_t<T>>::value;

// Where a decoded argument is kept until the call.
template <class T>
using Storage =
    std::conditional_t<std::is_same_v<std::remove_cvref_t<T>, std::string_view>, std::string, std::remove_cvref_t<T>>;

template <class T>
concept Decodable = std::default_initializable<T> &&(std::is_same_v<T, RawJson> || std::is_same_v<T, nlohmann::json> ||
                                                     requires(const nlohmann::json& j, T& value) { j.get_to(value); });

template <class T>
concept Writable = requires(const T& value) {
  nlohmann::json(value);
};

template <class T>
inline constexpr bool isError = std::is_same_v<std::remove_cvref_t<T>, Error>;

// std::tuple and std::pair that hold an Error are a list of results.
template <class T>
struct resultList {
  static constexpr bool value = false;
};
template <class... T>
struct resultList<std::tuple<T...>> {
  static constexpr bool value = (isError<T> || ...);
  static constexpr std::size_t size = sizeof...(T);
};
template <class A, class B>
struct resultList<std::pair<A, B>> {
  static constexpr bool value = isError<A> || isError<B>;
  static constexpr std::size_t size = 2;
};

// The signature of a callable with one fixed signature.
template <class S>
struct signature;
template <class R, class... A>
struct signature<R(A...)> {
  using result = R;
  using arguments = std::tuple<A...>;
};
template <class R, class... A>
struct signature<R(A...) noexcept> : signature<R(A...)> {};
template <class R, class... A>
struct signature<R (*)(A...)> : signature<R(A...)> {};
template <class R, class... A>
struct signature<R (*)(A...) noexcept> : signature<R(A...)> {};
#define TARNWICK_MEMBER_SIGNATURE(QUALIFIERS) \
  template <class C, class R, class... A>     \
  struct signature<R (C::*)(A...) QUALIFIERS> : signature<R(A...)> {};
TARNWICK_MEMBER_SIGNATURE()
TARNWICK_MEMBER_SIGNATURE(const)
TARNWICK_MEMBER_SIGNATURE(&)
TARNWICK_MEMBER_SIGNATURE(const&)
TARNWICK_MEMBER_SIGNATURE(noexcept)
TARNWICK_MEMBER_SIGNATURE(const noexcept)
TARNWICK_MEMBER_SIGNATURE(&noexcept)
TARNWICK_MEMBER_SIGNATURE(const& noexcept)
#undef TARNWICK_MEMBER_SIGNATURE

template <class F>
concept HasFixedCallOperator = requires {
  &F::operator();
};

template <class F>
struct callableSignature;
template <class F>
requires HasFixedCallOperator<F>
struct callableSignature<F> : signature<decltype(&F::operator())> {
};
template <class F>
requires std::is_function_v<F>
struct callableSignature<F> : signature<F> {
};
template <class F>
requires std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>
struct callableSignature<F> : signature<F> {
};

// Standard containers whose elements the strict number rules reach.
template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};

template <class T>
concept StringKeyedMap = requires {
  typename T::key_type;
  typename T::mapped_type;
}
&&std::is_same_v<typename T::key_type, std::string>;

template <class T>
concept Sequence = requires(const T& c) {
  typename T::value_type;
  c.begin();
}
&&!requires {
  typename T::key_type;
}
&&!std::is_convertible_v<T, std::string_view> && !std::is_same_v<T, nlohmann::json>;

template <class T>
Error checkStrict(const nlohmann::json& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return {};  // nlohmann reads only true and false into a bool
  } else if constexpr (std::is_integral_v<T>) {
    return json::checkInteger(value, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                              static_cast<std::uint64_t>(std::numeric_limits<T>::max()));
  } else if constexpr (std::is_floating_point_v<T>) {
    return json::checkNumber(value);
  } else if constexpr (isOptional<T>::value) {
    if (!value.is_null()) return checkStrict<typename T::value_type>(value);
    return {};
  } else if constexpr (StringKeyedMap<T>) {
    if (value.is_object()) {
      for (const auto& element : value) {
        if (Error e = checkStrict<typename T::mapped_type>(element)) return e;
      }
    }
    return {};
  } else if constexpr (Sequence<T>) {
    if (value.is_array()) {
      for (const auto& element : value) {
        if (Error e = checkStrict<std::remove_cv_t<typename T::value_type>>(element)) return e;
      }
    }
    return {};
  } else {
    return {};
  }
}

// Decodes one argument's JSON text into `out`, or returns the reader's message.
template <class T>
Error decodeArgument(std::string_view text, T& out) {
  if constexpr (std::is_same_v<T, RawJson>) {
    out.text.assign(text);
    return {};
  } else {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // Integers straight from their literal: no rewriting, no detour through a double.
      std::int64_t s = 0;
      std::uint64_t u = 0;
      Error error;
      if (json::readIntegerLiteral(text, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                                   static_cast<std::uint64_t>(std::numeric_limits<T>::max()), s, u, error)) {
        if (error) return error;
        out = std::is_signed_v<T> ? static_cast<T>(s) : static_cast<T>(u);
        return {};
      }
    }
    if constexpr (std::is_same_v<T, std::string>) {
      // A string without escapes is its own text.
      if (json::isPlainString(text)) {
        out.assign(text.substr(1, text.size() - 2));
        return {};
      }
    }
    nlohmann::json value;
    if (Error e = json::parseArgument(text, value)) return e;
    if constexpr (std::is_same_v<T, nlohmann::json>) {
      out = std::move(value);
      return {};
    } else {
      if (Error e = checkStrict<T>(value)) return e;
      try {
        value.get_to(out);
        return {};
      } catch (const std::exception& e) {
        return Error(json::messageOf(e));
      } catch (...) {
        return Error("the argument could not be decoded");
      }
    }
  }
}

// Writes a result as JSON text, or returns the writer's message.
template <class T>
Error writeResult(const T& value, std::string& json) {
  if constexpr (std::is_same_v<T, bool>) {
    json = value ? "true" : "false";
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    json = std::to_string(value);
    return {};
  } else if constexpr (std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>) {
    if (value == nullptr) {
      json = "null";
      return {};
    }
    return json::write(nlohmann::json(std::string_view(value)), json);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    // Written as it is, its nesting checked first: a copy would hold as much
    // again, and copying recurses as deep as the value nests.
    return json::write(value, json);
  } else {
    try {
      return json::write(nlohmann::json(value), json);
    } catch (const std::exception& e) {
      return Error(json::messageOf(e));
    } catch (...) {
      return Error("the result could not be written as JSON");
    }
  }
}

template <class V>
Returned valueResult(V&& value) {
  using T = std::remove_cvref_t<V>;
  static_assert(Writable<T>, "Bind: the result type cannot be written as JSON; give it a to_json");
  Returned r;
  if constexpr (std::is_copy_constructible_v<T>) {
    r.write = [v = T(std::forward<V>(value))](std::string& json) { return writeResult(v, json); };
  } else {
    r.write = [v = std::make_shared<T>(std::forward<V>(value))](std::string& json) { return writeResult(*v, json); };
  }
  return r;
}

template <class V>
Returned oneResult(V&& value) {
  if constexpr (isError<V>) {
    Returned r;
    r.errorType = true;
    r.error = std::forward<V>(value);
    return r;
  } else {
    return valueResult(std::forward<V>(value));
  }
}

template <class R>
constexpr void checkResultShape() {
  using T = std::remove_cvref_t<R>;
  if constexpr (resultList<T>::value) {
    static_assert(resultList<T>::size <= 2, "Bind: unexpected number of return values");
    if constexpr (resultList<T>::size == 2) {
      static_assert(isError<std::tuple_element_t<1, T>>, "Bind: second return value must be an error");
      static_assert(!isError<std::tuple_element_t<0, T>>, "Bind: the first of two return values must be a value");
    }
  }
}

template <class R>
void collectResults(R&& result, std::vector<Returned>& out) {
  using T = std::remove_cvref_t<R>;
  if constexpr (resultList<T>::value) {
    std::apply([&](auto&&... each) { (out.push_back(oneResult(std::forward<decltype(each)>(each))), ...); },
               std::forward<R>(result));
  } else {
    out.push_back(oneResult(std::forward<R>(result)));
  }
}

template <class A>
decltype(auto) pass(Storage<A>& stored) {
  if constexpr (std::is_same_v<std::remove_cvref_t<A>, std::string_view>) {
    return std::string_view(stored);
  } else {
    return static_cast<A&&>(stored);
  }
}

template <class... A>
constexpr bool lastIsVariadic() {
  constexpr bool flags[] = {false, isVariadic<A>...};
  return flags[sizeof...(A)];
}

template <class... A>
constexpr bool variadicOnlyLast() {
  constexpr bool flags[] = {isVariadic<A>..., false};
  for (std::size_t i = 0; i + 1 < sizeof...(A); ++i) {
    if (flags[i]) return false;
  }
  return true;
}

template <class A>
constexpr bool parameterDecodable() {
  if constexpr (isVariadic<A>) {
    return Decodable<typename variadicOf<std::remove_cvref_t<A>>::element>;
  } else {
    return Decodable<Storage<A>>;
  }
}

template <class F, class Result, class... A>
BoundFunction makeBound(F function, std::tuple<A...>*) {
  constexpr std::size_t n = sizeof...(A);
  constexpr bool variadic = lastIsVariadic<A...>();
  static_assert(variadicOnlyLast<A...>(), "Bind: only the last parameter may be a Variadic tail");
  static_assert((parameterDecodable<A>() && ...),
                "Bind: a parameter type cannot be decoded from JSON; give it a from_json and a default constructor");
  static_assert((!std::is_pointer_v<std::remove_cvref_t<A>> && ...), "Bind: a parameter cannot be a pointer");
  if constexpr (!std::is_void_v<Result>) checkResultShape<Result>();

  BoundFunction bound;
  bound.parameters = n;
  bound.variadic = variadic;
  auto shared = std::make_shared<F>(std::move(function));
  bound.invoke = [shared](std::span<const std::string_view> arguments) -> Invocation {
    Invocation invocation;
    std::tuple<Storage<A>...> stored;
    const Error error = [&]<std::size_t... I>(std::index_sequence<I...>) {
      Error first;
      const auto decodeOne = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        if (first) return;
        auto& slot = std::get<K>(stored);
        using S = std::remove_reference_t<decltype(slot)>;
        if constexpr (variadic && K + 1 == n) {
          using Element = typename variadicOf<S>::element;
          if (K < arguments.size()) slot.reserve(arguments.size() - K);
          for (std::size_t i = K; i < arguments.size() && !first; ++i) {
            Element element{};
            first = decodeArgument(arguments[i], element);
            if (!first) slot.push_back(std::move(element));
          }
        } else {
          if (K < arguments.size()) first = decodeArgument(arguments[K], slot);
        }
      };
      (void)decodeOne;  // unused for a function without parameters
      (decodeOne(std::integral_constant<std::size_t, I>{}), ...);
      return first;
    }
    (std::index_sequence_for<A...>{});
    if (error) {
      invocation.argumentError = error;
      return invocation;
    }
    auto call = [&]<std::size_t... I>(std::index_sequence<I...>)->decltype(auto) {
      return (*shared)(pass<A>(std::get<I>(stored))...);
    };
    if constexpr (std::is_void_v<Result>) {
      call(std::index_sequence_for<A...>{});
    } else {
      collectResults(call(std::index_sequence_for<A...>{}), invocation.results);
    }
    return invocation;
  };
  return bound;
}

}  // namespace bind_detail

// The BoundFunction for a callable with one fixed signature: a function, a
// function pointer, or an object with one non-template call operator (a
// lambda, std::function). The callable is kept, and may be move-only.
template <class F>
BoundFunction bindFunction(F&& function) {
  using Callable = std::decay_t<F>;
  static_assert(bind_detail::HasFixedCallOperator<Callable> || std::is_pointer_v<Callable>,
                "Bind needs a callable with one fixed signature (not a generic lambda or an overload set)");
  using Signature = bind_detail::callableSignature<Callable>;
  return bind_detail::makeBound<Callable, typename Signature::result>(
      std::forward<F>(function), static_cast<typename Signature::arguments*>(nullptr));
}

}  // namespace webview2
