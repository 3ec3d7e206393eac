// Page images: Chromium's screencast frames come as base64 PNG; the system's
// imaging component (windowscodecs, present under Wine) decodes them.

#include "standin.h"

#include <wincodec.h>
#include <wincrypt.h>

namespace standin {

// Any failure, from empty input to an undecodable image, gives null, never a partly filled frame.
// COM must already be initialised on the calling thread, or creating the imaging factory fails.
std::shared_ptr<Frame> DecodePng(const std::string& base64) {
  if (base64.empty()) return nullptr;
  DWORD size = 0;
  if (!CryptStringToBinaryA(base64.data(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, nullptr, &size,
                            nullptr, nullptr)) {
    return nullptr;
  }
  std::vector<BYTE> bytes(size);
  // The first call only measured the output; this one fills the buffer and sets `size` to the
  // bytes written.
  if (!CryptStringToBinaryA(base64.data(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, bytes.data(), &size,
                            nullptr, nullptr)) {
    return nullptr;
  }
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
    return nullptr;
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> source;
  ComPtr<IWICFormatConverter> converter;
  UINT width = 0;
  UINT height = 0;
  // Each step needs the one before it, so the first failure stops the chain. The stream reads
  // `bytes` in place without copying, so that buffer must outlive the decoding. The cap of 16384
  // per side bounds the pixels at 16384 * 16384 * 4 = 1 GiB, which still fits the UINT size passed
  // to CopyPixels.
  if (FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromMemory(bytes.data(), size)) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &source)) || FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(source.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 || height > 16384) {
    return nullptr;
  }
  auto frame = std::make_shared<Frame>();
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  frame->pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // A null rectangle means the whole image; rows are packed, so 800 pixels give a stride of 3200
  // bytes.
  if (FAILED(
          converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(frame->pixels.size()), frame->pixels.data()))) {
    return nullptr;
  }
  return frame;
}

}  // namespace standin
