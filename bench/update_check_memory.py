#!/usr/bin/python3
"""Private bytes while an update check runs, against the bare window measured
in the same run. Not a test: prints figures and their ratios.

The installed updating build (tests/installer: the tests' own record key, the
first check two seconds after start) runs in a Wine prefix of its own, with
the app host mapped to a server of this run inside a mount and network
namespace, as in wine_update_test.py. That server holds the record's answer
back for a while, so the check is in progress (WinHTTP waiting for the
answer, the updater's thread alive) when the figure is read. Each launch is
sampled at the same time after its start:
  - the bare window (bench/bare_window.cpp), once shown;
  - Tarnwick with updates off by policy (no check, no updater thread);
  - Tarnwick while its check waits on the server.

  update_check_memory.py <the installer tests' inputs> --bare-window <exe>
      --private-bytes <exe> [--launches N]
"""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "installer"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "shell", "updates"))

import support  # noqa: E402
import update_fetch_test as fetch  # noqa: E402
import wine_update_test as path  # noqa: E402

RECORD = "/desktop/windows/update.json"
HOLD_SECONDS = 40
SAMPLE_AFTER_SECONDS = 6   # the first check is due 2 s after start


def slow_record(handler_get):
    def do_get(self):
        if self.path == RECORD:
            fetch.Handler.requests.append((self.headers.get("Host", ""), self.path))
            time.sleep(HOLD_SECONDS)
            self.close_connection = True
            return
        handler_get(self)
    return do_get


def private_bytes(prefix, tool, image):
    status, out, _ = prefix.run([tool, image])
    return int(out.strip()) if status == 0 and out.strip().isdigit() else None


def main():
    own = [a for a in sys.argv[1:]]
    extra = {}
    for name in ("--bare-window", "--private-bytes", "--launches"):
        if name in own:
            at = own.index(name)
            extra[name] = own[at + 1]
            del own[at:at + 2]
    support.INPUTS.__dict__.update(vars(support.parse_inputs(own)))
    launches = int(extra.get("--launches", "3"))
    tool = support.WinePrefix.windows_path(extra["--private-bytes"])
    bare = support.WinePrefix.windows_path(extra["--bare-window"])

    fetch.Handler.do_GET = slow_record(fetch.Handler.do_GET)
    path.UpdatePath.setUpClass()
    case = path.UpdatePath("test_the_life_of_an_update")
    prefix = case.prefix
    figures = {"bare window": [], "Tarnwick, updates off": [], "Tarnwick, check in progress": []}
    try:
        case.publish(support.INPUTS.next_version)
        for launch in range(launches):
            process = prefix_popen(prefix, bare)
            time.sleep(SAMPLE_AFTER_SECONDS)
            figures["bare window"].append(private_bytes(prefix, tool, "bare_window.exe"))
            prefix.run(["taskkill", "/im", "bare_window.exe"])
            process.wait(timeout=60)

            prefix.run(["reg", "add", path.POLICY, "/v", "UpdatesDisabled", "/t", "REG_DWORD", "/d", "1", "/f"])
            process = case.start()
            time.sleep(SAMPLE_AFTER_SECONDS)
            figures["Tarnwick, updates off"].append(private_bytes(prefix, tool, "Tarnwick.exe"))
            case.close(process)
            prefix.run(["reg", "delete", path.POLICY, "/f"])

            fetch.Handler.requests = []
            process = case.start()
            case.wait_for(lambda: (support.INPUTS.app_host, RECORD) in fetch.Handler.requests, 30)
            waiting = (support.INPUTS.app_host, RECORD) in fetch.Handler.requests
            time.sleep(max(0.0, SAMPLE_AFTER_SECONDS - 2.5))
            sample = private_bytes(prefix, tool, "Tarnwick.exe") if waiting else None
            figures["Tarnwick, check in progress"].append(sample)
            case.close(process)
            print(f"launch {launch + 1}: " + "; ".join(
                f"{name} {values[-1] / 1024:.0f} KiB" if values[-1] else f"{name} not read"
                for name, values in figures.items()), flush=True)
    finally:
        path.UpdatePath.tearDownClass()

    medians = {name: statistics.median([v for v in values if v]) if any(values) else None
               for name, values in figures.items()}
    floor = medians["bare window"]
    for name, value in medians.items():
        if value:
            print(f"private bytes, {name}: {value / 1024:.0f} KiB (median of {launches})")
    for name in ("Tarnwick, updates off", "Tarnwick, check in progress"):
        if floor and medians[name]:
            print(f"memory ratio ({name} / bare window): {medians[name] / floor:.3f}")
    if medians["Tarnwick, updates off"] and medians["Tarnwick, check in progress"]:
        print("memory ratio (check in progress / updates off): "
              f"{medians['Tarnwick, check in progress'] / medians['Tarnwick, updates off']:.3f}")
    return 0


def prefix_popen(prefix, exe):
    import subprocess
    return subprocess.Popen([prefix.wine, exe], env=prefix.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    if os.environ.get(path.MARKER) != "1":
        env = dict(os.environ, **{path.MARKER: "1"})
        os.execvpe("unshare", ["unshare", "--mount", "--net", "--", sys.executable, "-B", *sys.argv], env)
    sys.exit(main())
