#!/usr/bin/env python3
"""Desktop figures of the real client, and a headless-browser reference, for bench/run.

    desktop_figures.py BUILD_DIR RESULTS_DIR

Writes RESULTS_DIR/desktop.json: {"figures": [{"name", "value", "unit", "target", "note"}]}.

The client runs under Xvfb against the demo server on loopback, with its per-user and
machine-wide folders (and its single-instance lock) in a new temporary folder, so a client that
a developer has open elsewhere is neither found nor disturbed.

- start-up: from just before the process is started to its first presented frame. The client
  writes its monotonic clock reading at that frame into TAVROSEL_FIRST_FRAME_FILE; this script
  subtracts its own reading of the same clock (CLOCK_MONOTONIC) taken right before the start.
  The lines after it are the readings at named steps of the start (main entered, GLFW up, window
  and GL context made, fonts baked, ...); their medians are reported as one breakdown row.
- peak resident memory: "Maximum resident set size" of /usr/bin/time -v over a whole run
  (start, settle, idle window).
- idle CPU: utime+stime from /proc/<pid>/stat across IDLE_SECONDS with no input, after a
  settle time in which the start-up requests to the demo server finish; percent of one core.
- resident memory by kind: /proc/<pid>/smaps after the settle time, summed by mapping: the
  executable, the libraries it is linked with (ldd), the libraries loaded at run time (the GL
  driver: Mesa's DRI driver with LLVM, and what it needs), the main heap, other anonymous memory
  (thread arenas, Mesa's buffers; malloc'd memory of ours and Mesa's alike) and shared memory
  (the X image of the software renderer).

Reference: headless Chromium takes a screenshot of a demo page (the sample Google Form page
when the demo server has it). Wall time from start to exit, and the peak of the summed RSS (and
PSS, which counts shared pages once) of its whole process tree, sampled every SAMPLE_SECONDS;
/usr/bin/time -v would report only the largest single process, not the tree.

Windows (when BENCH_WINDOWS_DIR names a Windows build with tavrosel-exam.exe and
tavrosel_window_floor.exe): the same client under wine on the same display, against the same
demo server, and the floor beside it: a bare GLFW + ImGui window built the same way (static,
the same libraries), the least any program of this kind costs under wine. Both run in a wine
prefix of the bench's own with a warm wineserver (started and warmed up first, so wine's own
start of ~1 s is not counted). Start-up is from just before wine is started to the appearance
of the first-frame file (wine's clock is not the script's, so the file's content is not used);
peak memory is /usr/bin/time -v of the wine process, which is the Windows process itself.

Environment: BENCH_RUNS (3 long runs), BENCH_START_RUNS (5 extra start-up runs),
BENCH_IDLE_SECONDS (60), BENCH_SETTLE_SECONDS (3), BENCH_BROWSER_RUNS (3),
BENCH_WINDOWS_DIR, BENCH_WINDOWS_RUNS (5).
"""

import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

FORM_PATH = "/docs.google.com/forms/d/e/demo-form/viewform"
SAMPLE_SECONDS = 0.025
CLK_TCK = os.sysconf("SC_CLK_TCK")


def env_int(name, default):
    try:
        return max(1, int(os.environ.get(name, default)))
    except ValueError:
        return default


RUNS = env_int("BENCH_RUNS", 3)
START_RUNS = env_int("BENCH_START_RUNS", 5)
IDLE_SECONDS = env_int("BENCH_IDLE_SECONDS", 60)
SETTLE_SECONDS = env_int("BENCH_SETTLE_SECONDS", 3)
BROWSER_RUNS = env_int("BENCH_BROWSER_RUNS", 3)
WINDOWS_RUNS = env_int("BENCH_WINDOWS_RUNS", 5)
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


def say(text):
    print(f"[desktop] {text}", file=sys.stderr, flush=True)


def stop(proc, timeout=10):
    """Ends a process this script started: SIGTERM, then SIGKILL if it lingers."""
    if proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def start_xvfb():
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1366x768x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 15
    with os.fdopen(read_fd, "rb", buffering=0) as pipe:
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            chunk = pipe.read(16)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        stop(proc)
        raise RuntimeError("Xvfb tidak memberi nomor display")
    return proc, ":" + number.strip().decode()


def start_demo_server(build_dir, log_path):
    exe = os.path.join(build_dir, "tools/demo_server/tavrosel-demo-server")
    log = open(log_path, "w")
    proc = subprocess.Popen([exe, "--port", "0"], stdout=subprocess.PIPE, stderr=log, text=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        log.write(line)
        log.flush()
        if line.startswith("ORIGIN="):
            return proc, line[len("ORIGIN="):].strip()
    stop(proc)
    raise RuntimeError("server demo tidak mencetak ORIGIN=")


def read_cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15 of the line)


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def read_frame_file(path):
    """{name: monotonic ms} of a complete first-frame file ("monotonic_ms" is the frame), or None."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None
    if not text.startswith("monotonic_ms=") or not text.endswith("\n"):
        return None
    readings = {}
    for line in text.splitlines():
        name, _, value = line.partition("=")
        if name.endswith("_ms"):
            try:
                readings[name[:-len("_ms")]] = float(value)
            except ValueError:
                pass
    return readings if "monotonic" in readings else None


def linked_libraries(exe):
    """Real paths of the shared libraries the dynamic loader maps for exe before main."""
    try:
        out = subprocess.run(["ldd", exe], capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return set()
    paths = set()
    for line in out.splitlines():
        fields = line.split()
        path = fields[2] if len(fields) >= 3 and fields[1] == "=>" else fields[0] if fields else ""
        if path.startswith("/"):
            paths.add(os.path.realpath(path))
    return paths


def memory_by_kind(pid, linked):
    """Resident KiB of the process by kind of mapping (see the module text)."""
    kinds = {}
    kind = None
    try:
        exe = os.path.realpath(f"/proc/{pid}/exe")
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                fields = line.split()
                if fields and "-" in fields[0] and len(fields) >= 5 and ":" in fields[3]:
                    name = fields[5] if len(fields) >= 6 else ""
                    path = os.path.realpath(name) if name.startswith("/") else name
                    if fields[1].endswith("s"):
                        kind = "shared memory"
                    elif path == exe:
                        kind = "executable"
                    elif path in linked:
                        kind = "linked libraries"
                    elif path.startswith("/"):
                        kind = "loaded at run time (GL driver)"
                    elif name == "[heap]":
                        kind = "main heap"
                    else:
                        kind = "other anonymous"
                elif fields and fields[0] == "Rss:" and kind is not None:
                    kinds[kind] = kinds.get(kind, 0) + int(fields[1])
    except (OSError, ValueError, IndexError):
        return {}
    return kinds


def parse_time_report(path):
    try:
        with open(path) as f:
            for line in f:
                if "Maximum resident set size" in line:
                    return int(line.rsplit(":", 1)[1])
    except (OSError, ValueError):
        pass
    return None


def client_run(build_dir, origin, display, work, logs, index, idle, linked=frozenset()):
    """One client run; returns (first_frame_ms, peak_rss_kib, idle_cpu_percent or None, steps,
    memory by kind or None). Steps are {name: ms after the start}."""
    exe = os.path.join(build_dir, "src/app/tavrosel-exam")
    run_dir = os.path.join(work, f"client-{index}")
    for sub in ("localappdata", "programdata", "runtime", "tmp"):
        os.makedirs(os.path.join(run_dir, sub), mode=0o700)
    frame_file = os.path.join(run_dir, "first-frame")
    time_file = os.path.join(run_dir, "time.txt")
    env = dict(os.environ)
    env.update({
        "DISPLAY": display,
        "LOCALAPPDATA": os.path.join(run_dir, "localappdata"),
        "ProgramData": os.path.join(run_dir, "programdata"),
        "XDG_RUNTIME_DIR": os.path.join(run_dir, "runtime"),
        "TMPDIR": os.path.join(run_dir, "tmp"),
        "TAVROSEL_FIRST_FRAME_FILE": frame_file,
    })
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("TAVROSEL_BASE_URL", None)
    log = open(os.path.join(logs, f"client-{index}.log"), "w")
    started = time.monotonic() * 1000.0
    proc = subprocess.Popen(
        ["/usr/bin/time", "-v", "-o", time_file, exe, "--windowed", "--base-url", origin],
        env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        readings = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and proc.poll() is None:
            readings = read_frame_file(frame_file)
            if readings is not None:
                break
            time.sleep(0.002)
        if readings is None:
            raise RuntimeError(f"klien tidak menggambar frame pertama (log: {log.name})")
        steps = {name: ms - started for name, ms in readings.items()}
        first_frame = steps.pop("monotonic")
        cpu = kinds = None
        if idle:
            clients = children_of(proc.pid)
            if len(clients) != 1:
                raise RuntimeError("proses klien di bawah /usr/bin/time tidak ditemukan")
            pid = clients[0]
            time.sleep(SETTLE_SECONDS)
            kinds = memory_by_kind(pid, linked)
            ticks_before = read_cpu_ticks(pid)
            wall_before = time.monotonic()
            time.sleep(IDLE_SECONDS)
            ticks_after = read_cpu_ticks(pid)
            wall = time.monotonic() - wall_before
            cpu = 100.0 * (ticks_after - ticks_before) / CLK_TCK / wall
            if proc.poll() is not None:
                raise RuntimeError("klien berhenti sendiri selama jendela diam")
        else:
            time.sleep(0.5)
    finally:
        for pid in children_of(proc.pid):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            for pid in children_of(proc.pid):
                os.kill(pid, signal.SIGKILL)
            proc.wait()
        log.close()
    return first_frame, parse_time_report(time_file), cpu, steps, kinds


def tree_memory(root):
    """Summed RSS and PSS (KiB) of root and all its descendants."""
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo.extend(children_of(pid))
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except (OSError, ValueError):
            pass
    return rss, pss, len(pids)


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def page_ok(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as res:
            return res.status == 200
    except (urllib.error.URLError, OSError):
        return False


def browser_run(chromium, url, work, logs, index):
    run_dir = os.path.join(work, f"chromium-{index}")
    profile = os.path.join(run_dir, "profile")
    os.makedirs(profile)
    shot = os.path.join(run_dir, "shot.png")
    args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", f"--screenshot={shot}"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium refuses to start as root with its sandbox
    args.append(url)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    log = open(os.path.join(logs, f"chromium-{index}.log"), "w")
    started = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)
    peak_rss = peak_pss = peak_procs = 0
    try:
        while proc.poll() is None:
            if time.monotonic() - started > 60:
                raise RuntimeError("Chromium tidak selesai dalam 60 detik")
            rss, pss, count = tree_memory(proc.pid)
            peak_rss, peak_pss = max(peak_rss, rss), max(peak_pss, pss)
            peak_procs = max(peak_procs, count)
            time.sleep(SAMPLE_SECONDS)
        wall = (time.monotonic() - started) * 1000.0
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)  # its own session, started above
            proc.wait()
        log.close()
    if proc.returncode != 0 or not os.path.exists(shot):
        raise RuntimeError(f"Chromium gagal membuat tangkapan layar (log: {log.name})")
    return wall, peak_rss, peak_pss, peak_procs


def wine_env(prefix, display):
    env = dict(os.environ)
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
                "DISPLAY": display})
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("TAVROSEL_BASE_URL", None)
    return env


def wine_prefix_ready(prefix, display):
    """Makes the bench's wine prefix once (crash dialog off) and starts its warm wineserver."""
    env = wine_env(prefix, display)
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL, "env": env}
    if not os.path.exists(os.path.join(prefix, ".tavrosel-ready")):
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        subprocess.run([WINE, "wineboot", "--init"], check=True, timeout=300, **quiet)
        subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v",
                        "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"], timeout=60, **quiet)
        subprocess.run([WINESERVER, "-w"], timeout=120, env=env)
        open(os.path.join(prefix, ".tavrosel-ready"), "w").close()
    subprocess.run([WINESERVER, "-p"], env=env, check=True)
    subprocess.run([WINE, "cmd", "/c", "exit"], timeout=120, **quiet)


def windows_run(exe, args, prefix, display, work, logs, label, index):
    """One start under wine: (ms from the start to the first-frame file, peak RSS KiB)."""
    run_dir = os.path.join(work, f"{label}-{index}")
    os.makedirs(run_dir)
    frame_file = os.path.join(run_dir, "first-frame")
    time_file = os.path.join(run_dir, "time.txt")
    env = wine_env(prefix, display)
    env["TAVROSEL_FIRST_FRAME_FILE"] = "Z:" + frame_file
    log = open(os.path.join(logs, f"{label}-{index}.log"), "w")
    started = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_file, WINE, exe, *args], env=env,
                            stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = started + 60
        seen = None
        while time.monotonic() < deadline and proc.poll() is None:
            if os.path.exists(frame_file):
                seen = time.monotonic()
                break
            time.sleep(0.002)
        if seen is None:
            raise RuntimeError(f"{label} tidak menggambar frame pertama (log: {log.name})")
        time.sleep(SETTLE_SECONDS)
    finally:
        for pid in children_of(proc.pid):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            for pid in children_of(proc.pid):
                os.kill(pid, signal.SIGKILL)
            proc.wait()
        log.close()
    return (seen - started) * 1000.0, parse_time_report(time_file)


def windows_figures(windows_dir, origin, display, work, logs, add):
    client = os.path.join(windows_dir, "src/app/tavrosel-exam.exe")
    floor = os.path.join(windows_dir, "bench/tavrosel_window_floor.exe")
    for exe in (client, floor):
        if not os.path.exists(exe):
            raise RuntimeError(f"{exe} tidak ada")
    prefix = os.path.join(os.path.abspath(windows_dir), "bench-wine")
    wine_prefix_ready(prefix, display)
    try:
        for label, exe, args in (("windows-client", client, ["--windowed", "--base-url", origin]),
                                 ("windows-floor", floor, [])):
            runs = [windows_run(exe, args, prefix, display, work, logs, label, i)
                    for i in range(WINDOWS_RUNS)]
            frames = [r[0] for r in runs]
            say(f"{label}: frame pertama " + ", ".join(f"{ms:.0f}" for ms in frames) + " ms")
            name = "tavrosel-exam.exe under wine" if label == "windows-client" else \
                "floor: bare GLFW + ImGui window under wine"
            add(f"{name}, start-up to first frame (warm wineserver)", median_or_none(frames),
                "ms", "", f"median of {len(frames)} runs, min {min(frames):.0f}, "
                f"max {max(frames):.0f}")
            peak = median_or_none([r[1] for r in runs])
            add(f"{name}, peak resident memory", peak / 1024.0 if peak is not None else None,
                "MiB", "", f"median of {len(runs)} runs, /usr/bin/time -v of the wine process")
    finally:
        subprocess.run([WINESERVER, "-k"], env=wine_env(prefix, display))


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    build_dir, results = sys.argv[1], sys.argv[2]
    figures = []

    def add(name, value, unit, target="", note=""):
        figures.append({"name": name, "value": value, "unit": unit, "target": target,
                        "note": note})

    work = tempfile.mkdtemp(prefix="tavrosel-bench-")
    logs = os.path.join(results, "desktop-logs")
    os.makedirs(logs, exist_ok=True)
    xvfb = server = None
    try:
        server, origin = start_demo_server(build_dir, os.path.join(results, "demo-server.log"))
        say(f"server demo di {origin}")

        try:
            xvfb, display = start_xvfb()
            say(f"Xvfb di {display}; {START_RUNS} start singkat, {RUNS} start dengan "
                f"{IDLE_SECONDS} s diam")
            frames, rss, cpu, steps, kinds = [], [], [], {}, {}
            linked = linked_libraries(os.path.join(build_dir, "src/app/tavrosel-exam"))
            for i in range(START_RUNS + RUNS):
                idle = i >= START_RUNS
                ms, kib, pct, run_steps, run_kinds = client_run(
                    build_dir, origin, display, work, logs, i, idle=idle, linked=linked)
                frames.append(ms)
                for name, at in run_steps.items():
                    steps.setdefault(name, []).append(at)
                if not idle:
                    continue
                rss.append(kib)
                cpu.append(pct)
                for name, kib_of_kind in (run_kinds or {}).items():
                    kinds.setdefault(name, []).append(kib_of_kind)
                say(f"jalan {i - START_RUNS + 1}/{RUNS}: frame pertama {ms:.0f} ms, "
                    f"RSS puncak {kib / 1024:.1f} MiB, CPU diam {pct:.2f} %")
            n = len(frames)
            add("tavrosel-exam start-up to first frame", median_or_none(frames), "ms",
                "< 150 ms", f"median of {n} runs, min {min(frames):.0f}, max {max(frames):.0f}")
            peak = median_or_none(rss)
            add("tavrosel-exam peak resident memory",
                peak / 1024.0 if peak is not None else None, "MiB", "< 50 MB",
                f"median of {len(rss)} runs, /usr/bin/time -v")
            add("tavrosel-exam idle CPU, window open", median_or_none(cpu), "% of a core",
                "< 1 %", f"median of {len(cpu)} runs of {IDLE_SECONDS} s")
            if steps:
                order = sorted(steps, key=lambda name: statistics.median(steps[name]))
                add("tavrosel-exam start-up steps, ms after the start (medians)",
                    median_or_none(frames), "ms",
                    note=" · ".join(f"{name} {statistics.median(steps[name]):.0f}"
                                    for name in order) + " · first frame")
            if kinds:
                order = sorted(kinds, key=lambda name: -statistics.median(kinds[name]))
                add("tavrosel-exam resident memory by kind after the start (medians)",
                    sum(statistics.median(v) for v in kinds.values()) / 1024.0, "MiB",
                    note=" · ".join(f"{name} {statistics.median(kinds[name]) / 1024.0:.1f}"
                                    for name in order))
        except (RuntimeError, OSError) as e:
            say(f"gagal: {e}")
            add("tavrosel-exam desktop figures", None, "", "", f"failed: {e}")

        windows_dir = os.environ.get("BENCH_WINDOWS_DIR")
        if windows_dir and xvfb is not None:
            say(f"Windows di bawah wine: {WINDOWS_RUNS} start klien dan {WINDOWS_RUNS} start floor")
            try:
                windows_figures(windows_dir, origin, display, work, logs, add)
            except (RuntimeError, OSError, subprocess.SubprocessError) as e:
                say(f"Windows gagal: {e}")
                add("tavrosel-exam.exe under wine", None, "", "", f"failed: {e}")

        chromium = find_chromium()
        if chromium is None:
            add("reference: headless Chromium", None, "", "", "chromium is not installed")
        else:
            url, page_note = origin + FORM_PATH, "demo sample form page"
            if not page_ok(url):
                url = origin + "/hub/choose/HUBHTML"
                page_note = "demo hub page (the sample form page is absent)"
            say(f"Chromium: {BROWSER_RUNS} tangkapan layar dari {url}")
            try:
                runs = [browser_run(chromium, url, work, logs, i) for i in range(BROWSER_RUNS)]
                note = f"{page_note}; median of {len(runs)} runs"
                add("reference: Chromium headless, start to screenshot",
                    statistics.median(r[0] for r in runs), "ms", "reference", note)
                add("reference: Chromium peak RSS, process tree summed",
                    statistics.median(r[1] for r in runs) / 1024.0, "MiB", "reference",
                    f"sampled every {SAMPLE_SECONDS * 1000:.0f} ms; up to "
                    f"{max(r[3] for r in runs)} processes")
                add("reference: Chromium peak PSS, process tree summed",
                    statistics.median(r[2] for r in runs) / 1024.0, "MiB", "reference",
                    "shared pages counted once")
            except (RuntimeError, OSError) as e:
                say(f"Chromium gagal: {e}")
                add("reference: headless Chromium", None, "", "", f"failed: {e}")
    finally:
        if xvfb is not None:
            stop(xvfb)
        if server is not None:
            stop(server)
        shutil.rmtree(work, ignore_errors=True)

    with open(os.path.join(results, "desktop.json"), "w") as f:
        json.dump({"figures": figures}, f, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
