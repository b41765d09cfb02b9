#!/usr/bin/env python3
"""Desktop figures of the real client, and a headless-browser reference, for bench/run.

    desktop_figures.py BUILD_DIR RESULTS_DIR

Writes RESULTS_DIR/desktop.json: {"figures": [{"name", "value", "unit", "target", "note"}]}.

The client runs on each way of drawing (--renderer=gl, cpu and auto, which on a software
OpenGL renderer like Xvfb's makes the context, declines it and draws on the CPU) under Xvfb
against the demo server on loopback, with its per-user and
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
when the demo server has it), and of a real captured form page (BENCH_FORM_PAGE, by default
../shared/gform-samples/sample-03.html, served on loopback; its requests to other hosts fail at
once). Windowed Chromium (--kiosk on the Xvfb display, as web-engine exam browsers show a form)
loads the captured page, which reports its first contentful paint (performance.timeOrigin +
the paint entry, wall-clock ms) back to the page's server; the figure is that minus the wall
clock just before the start, with the tree's peak RSS and PSS until 1 s after the paint. Wall time from start to exit, and the peak of the summed RSS (and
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
BENCH_WINDOWS_DIR, BENCH_WINDOWS_RUNS (5), BENCH_FORM_PAGE.
"""

import http.server
import json
import os
import queue
import threading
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
# A real captured Google Form page (tests' shared samples), for the browser references.
REAL_FORM_PAGE = os.environ.get("BENCH_FORM_PAGE") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "gform-samples",
    "sample-03.html")
# Reports the page's first contentful paint, as wall-clock milliseconds, to the page's server.
FCP_SCRIPT = (b"<script>new PerformanceObserver(function(list){list.getEntries().forEach("
              b"function(e){if(e.name==='first-contentful-paint'){navigator.sendBeacon('/fcp',"
              b"String(performance.timeOrigin+e.startTime));}});}).observe({type:'paint',"
              b"buffered:true});</script>")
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


def stop_children(proc, timeout):
    """Ends what `proc` (a /usr/bin/time wrapper) started: TERM, then KILL after `timeout` s."""
    for pid in children_of(proc.pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        for pid in children_of(proc.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        proc.wait()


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


def client_run(build_dir, origin, display, work, logs, index, idle, linked=frozenset(),
               path="auto", settle=False):
    """One client run drawing by `path` ("--renderer="); returns (first_frame_ms, peak_rss_kib,
    idle_cpu_percent or None, steps, memory by kind or None, peak_pss_kib). Steps are
    {name: ms after the start}. With idle or settle the run lasts SETTLE_SECONDS past the first
    frame (the start-up requests done) and reports the memory by kind; PSS is sampled every
    SAMPLE_SECONDS until the end of the settle time."""
    exe = os.path.join(build_dir, "src/app/tavrosel-exam")
    run_dir = os.path.join(work, f"client-{path}-{index}")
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
    log = open(os.path.join(logs, f"client-{path}-{index}.log"), "w")
    started = time.monotonic() * 1000.0
    proc = subprocess.Popen(
        ["/usr/bin/time", "-v", "-o", time_file, exe, "--windowed", "--base-url", origin,
         f"--renderer={path}"],
        env=env, stdout=log, stderr=subprocess.STDOUT)
    peak_pss = 0

    def sample_pss():
        nonlocal peak_pss
        for pid in children_of(proc.pid):
            peak_pss = max(peak_pss, tree_memory(pid)[1])

    try:
        readings = None
        deadline = time.monotonic() + 30
        next_sample = 0.0
        while time.monotonic() < deadline and proc.poll() is None:
            readings = read_frame_file(frame_file)
            if readings is not None:
                break
            # Sampling costs the client nothing but the bench's own CPU; not every 2 ms.
            if time.monotonic() >= next_sample:
                sample_pss()
                next_sample = time.monotonic() + SAMPLE_SECONDS
            time.sleep(0.002)
        if readings is None:
            raise RuntimeError(f"klien tidak menggambar frame pertama (log: {log.name})")
        steps = {name: ms - started for name, ms in readings.items()}
        first_frame = steps.pop("monotonic")
        cpu = kinds = None
        if idle or settle:
            clients = children_of(proc.pid)
            if len(clients) != 1:
                raise RuntimeError("proses klien di bawah /usr/bin/time tidak ditemukan")
            pid = clients[0]
            settle_end = time.monotonic() + SETTLE_SECONDS
            while time.monotonic() < settle_end:
                sample_pss()
                time.sleep(SAMPLE_SECONDS)
            kinds = memory_by_kind(pid, linked)
        if idle:
            ticks_before = read_cpu_ticks(pid)
            wall_before = time.monotonic()
            time.sleep(IDLE_SECONDS)
            ticks_after = read_cpu_ticks(pid)
            wall = time.monotonic() - wall_before
            cpu = 100.0 * (ticks_after - ticks_before) / CLK_TCK / wall
            if proc.poll() is not None:
                raise RuntimeError("klien berhenti sendiri selama jendela diam")
        elif not settle:
            time.sleep(0.5)
    finally:
        stop_children(proc, timeout=15)
        log.close()
    return first_frame, parse_time_report(time_file), cpu, steps, kinds, peak_pss or None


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
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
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


class PageServer:
    """The captured page on 127.0.0.1 (with FCP_SCRIPT as the first thing in its head), and the
    first-contentful-paint readings its copies send back."""

    def __init__(self, page_path):
        with open(page_path, "rb") as f:
            page = f.read()
        head = page.find(b"<head>")
        at = head + len(b"<head>") if head >= 0 else 0
        self.page = page[:at] + FCP_SCRIPT + page[at:]
        self.paints = queue.Queue()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 (the standard library's name)
                body = owner.page if self.path.startswith("/form") else b""
                self.send_response(200 if body else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):  # noqa: N802
                length = int(self.headers.get("Content-Length", "0"))
                text = self.rfile.read(length).decode(errors="replace")
                if self.path == "/fcp":
                    try:
                        owner.paints.put(float(text))
                    except ValueError:
                        pass
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/form"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def windowed_browser_run(chromium, server, display, work, logs, index):
    """Chromium as web-engine exam browsers run it (a kiosk window on the display) on the served
    page: (ms from the start to the first contentful paint, peak RSS and PSS of its tree, its
    process count). The page's own requests to other hosts fail at once (no network here)."""
    run_dir = os.path.join(work, f"chromium-kiosk-{index}")
    profile = os.path.join(run_dir, "profile")
    os.makedirs(profile)
    args = [chromium, "--kiosk", "--no-first-run", "--disable-quic",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--password-store=basic", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    args.append(server.url)
    env = dict(os.environ)
    env["DISPLAY"] = display
    env.pop("WAYLAND_DISPLAY", None)
    while not server.paints.empty():
        server.paints.get_nowait()
    log = open(os.path.join(logs, f"chromium-kiosk-{index}.log"), "w")
    started_wall = time.time() * 1000.0
    started = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)
    peak_rss = peak_pss = peak_procs = 0
    paint = None
    try:
        settle_end = None
        while proc.poll() is None:
            now = time.monotonic()
            if now - started > 60:
                raise RuntimeError("Chromium (kiosk) tidak melukis halaman dalam 60 detik")
            rss, pss, count = tree_memory(proc.pid)
            peak_rss, peak_pss = max(peak_rss, rss), max(peak_pss, pss)
            peak_procs = max(peak_procs, count)
            if paint is None and not server.paints.empty():
                paint = server.paints.get_nowait()
                settle_end = now + 1.0  # the memory a moment after the paint counts too
            if settle_end is not None and now >= settle_end:
                break
            time.sleep(SAMPLE_SECONDS)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)  # its own session, started above
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        log.close()
    if paint is None:
        raise RuntimeError(f"Chromium (kiosk) tidak melaporkan first contentful paint "
                           f"(log: {log.name})")
    return paint - started_wall, peak_rss, peak_pss, peak_procs


def browser_figures(chromium, origin, display, work, logs, add):
    """Headless Chromium's screenshot of the demo's form page and of the captured page, and
    windowed Chromium's first contentful paint of the captured page."""
    url, page_note = origin + FORM_PATH, "demo sample form page"
    if not page_ok(url):
        url = origin + "/hub/choose/HUBHTML"
        page_note = "demo hub page (the sample form page is absent)"
    server = PageServer(REAL_FORM_PAGE) if os.path.exists(REAL_FORM_PAGE) else None
    real_note = (f"captured form page {os.path.basename(REAL_FORM_PAGE)} "
                 f"({os.path.getsize(REAL_FORM_PAGE) / 1024:.0f} kB) served on loopback")
    try:
        pages = [(url, page_note, "")]
        if server is not None:
            pages.append((server.url, real_note, ", real form page"))
        for page_url, note_text, suffix in pages:
            say(f"Chromium: {BROWSER_RUNS} tangkapan layar dari {page_url}")
            runs = [browser_run(chromium, page_url, work, logs, f"{len(suffix)}-{i}")
                    for i in range(BROWSER_RUNS)]
            note = f"{note_text}; median of {len(runs)} runs"
            add(f"reference: Chromium headless{suffix}, start to screenshot",
                statistics.median(r[0] for r in runs), "ms", "reference", note)
            add(f"reference: Chromium headless{suffix}, peak RSS, process tree summed",
                statistics.median(r[1] for r in runs) / 1024.0, "MiB", "reference",
                f"sampled every {SAMPLE_SECONDS * 1000:.0f} ms; up to "
                f"{max(r[3] for r in runs)} processes")
            add(f"reference: Chromium headless{suffix}, peak PSS, process tree summed",
                statistics.median(r[2] for r in runs) / 1024.0, "MiB", "reference",
                "shared pages counted once")
        if server is None:
            add("reference: Chromium windowed (--kiosk)", None, "", "",
                f"{REAL_FORM_PAGE} is absent")
        elif display is not None:
            say(f"Chromium --kiosk: {BROWSER_RUNS} kali first contentful paint dari {server.url}")
            runs = [windowed_browser_run(chromium, server, display, work, logs, i)
                    for i in range(BROWSER_RUNS)]
            note = f"{real_note}; median of {len(runs)} runs"
            add("reference: Chromium windowed (--kiosk), start to first contentful paint",
                statistics.median(r[0] for r in runs), "ms", "reference",
                note + "; min " + f"{min(r[0] for r in runs):.0f}, max "
                f"{max(r[0] for r in runs):.0f}")
            add("reference: Chromium windowed (--kiosk), peak RSS / PSS, process tree summed",
                statistics.median(r[1] for r in runs) / 1024.0, "MiB", "reference",
                f"PSS {statistics.median(r[2] for r in runs) / 1024.0:.0f} MiB; until 1 s "
                f"after the paint; up to {max(r[3] for r in runs)} processes")
    finally:
        if server is not None:
            server.close()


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


def run_to_frame_file(command, env, run_dir, logs, label, index, settle_seconds):
    """Starts `command` under /usr/bin/time with TAVROSEL_FIRST_FRAME_FILE in `env` naming
    run_dir/first-frame (env may hold it already, spelt for wine); returns (ms from just before the
    start to the file's appearance, peak RSS KiB). The program runs settle_seconds longer."""
    frame_file = os.path.join(run_dir, "first-frame")
    time_file = os.path.join(run_dir, "time.txt")
    env.setdefault("TAVROSEL_FIRST_FRAME_FILE", frame_file)
    log = open(os.path.join(logs, f"{label}-{index}.log"), "w")
    started = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_file, *command], env=env,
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
        time.sleep(settle_seconds)
    finally:
        stop_children(proc, timeout=20)
        log.close()
    return (seen - started) * 1000.0, parse_time_report(time_file)


def windows_run(exe, args, prefix, display, work, logs, label, index):
    """One start under wine: (ms from the start to the first-frame file, peak RSS KiB)."""
    run_dir = os.path.join(work, f"{label}-{index}")
    os.makedirs(run_dir)
    env = wine_env(prefix, display)
    env["TAVROSEL_FIRST_FRAME_FILE"] = "Z:" + os.path.join(run_dir, "first-frame")
    return run_to_frame_file([WINE, exe, *args], env, run_dir, logs, label, index,
                             SETTLE_SECONDS)


def linux_floor_figures(build_dir, display, work, logs, add):
    """The least a window with OpenGL and ImGui costs here: bench/floor/window_floor.cpp (GLFW,
    a GL 3 context, ImGui's built-in font, one line of text), started as the client is."""
    exe = os.path.join(build_dir, "bench/tavrosel_window_floor")
    if not os.path.exists(exe):
        raise RuntimeError(f"{exe} tidak ada")
    runs = []
    for i in range(START_RUNS + RUNS):
        run_dir = os.path.join(work, f"floor-{i}")
        os.makedirs(run_dir)
        env = dict(os.environ)
        env.update({"DISPLAY": display, "TMPDIR": run_dir})
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("TAVROSEL_FIRST_FRAME_FILE", None)
        runs.append(run_to_frame_file([exe], env, run_dir, logs, "floor", i,
                                      SETTLE_SECONDS if i >= START_RUNS else 0))
    frames = [r[0] for r in runs]
    say("floor: frame pertama " + ", ".join(f"{ms:.0f}" for ms in frames) + " ms")
    name = "floor: bare GLFW + GL + ImGui window"
    add(f"{name}, start-up to first frame", median_or_none(frames), "ms", "",
        f"median of {len(frames)} runs, min {min(frames):.0f}, max {max(frames):.0f}")
    peak = median_or_none([r[1] for r in runs[START_RUNS:]])
    add(f"{name}, peak resident memory", peak / 1024.0 if peak is not None else None, "MiB", "",
        f"median of {RUNS} runs, /usr/bin/time -v")


def windows_figures(windows_dir, origin, display, work, logs, add):
    client = os.path.join(windows_dir, "src/app/tavrosel-exam.exe")
    floor = os.path.join(windows_dir, "bench/tavrosel_window_floor.exe")
    for exe in (client, floor):
        if not os.path.exists(exe):
            raise RuntimeError(f"{exe} tidak ada")
    prefix = os.path.join(os.path.abspath(windows_dir), "bench-wine")
    wine_prefix_ready(prefix, display)
    try:
        client_args = ["--windowed", "--base-url", origin]
        for label, exe, args, name in (
                ("windows-client-gl", client, client_args + ["--renderer=gl"],
                 "tavrosel-exam.exe under wine, GL path"),
                ("windows-client-cpu", client, client_args + ["--renderer=cpu"],
                 "tavrosel-exam.exe under wine, CPU path"),
                ("windows-client", client, client_args,
                 "tavrosel-exam.exe under wine, automatic choice"),
                ("windows-floor", floor, [], "floor: bare GLFW + ImGui window under wine")):
            runs = [windows_run(exe, args, prefix, display, work, logs, label, i)
                    for i in range(WINDOWS_RUNS)]
            frames = [r[0] for r in runs]
            say(f"{label}: frame pertama " + ", ".join(f"{ms:.0f}" for ms in frames) + " ms")
            add(f"{name}, start-up to first frame (warm wineserver)", median_or_none(frames),
                "ms", "", f"median of {len(frames)} runs, min {min(frames):.0f}, "
                f"max {max(frames):.0f}")
            peak = median_or_none([r[1] for r in runs])
            add(f"{name}, peak resident memory", peak / 1024.0 if peak is not None else None,
                "MiB", "", f"median of {len(runs)} runs, /usr/bin/time -v of the wine process")
    finally:
        subprocess.run([WINESERVER, "-k"], env=wine_env(prefix, display))


# (--renderer, row label, first-frame target, peak-memory target). The CPU path's targets are
# the ones set for it; "auto" is what a user gets (on a software OpenGL renderer, as here: the
# context is made, declined, and the CPU draws).
CLIENT_PATHS = (
    ("gl", "GL path (--renderer=gl)", "< 150 ms", "< 50 MB"),
    ("cpu", "CPU path (--renderer=cpu)", "≤ 60 ms", "≤ 35 MiB"),
    ("auto", "automatic choice", "", ""),
)


def client_figures(build_dir, origin, display, work, logs, linked, path, label, frame_target,
                   memory_target, add):
    """START_RUNS short starts and RUNS starts that settle (the automatic choice also idles for
    IDLE_SECONDS) of the client drawing by `path`; adds its rows."""
    idle_path = path == "auto"
    frames, rss, pss, cpu, steps, kinds = [], [], [], [], {}, {}
    for i in range(START_RUNS + RUNS):
        long_run = i >= START_RUNS
        ms, kib, pct, run_steps, run_kinds, pss_kib = client_run(
            build_dir, origin, display, work, logs, i, idle=long_run and idle_path,
            linked=linked, path=path, settle=long_run)
        frames.append(ms)
        for name, at in run_steps.items():
            steps.setdefault(name, []).append(at)
        if not long_run:
            continue
        rss.append(kib)
        pss.append(pss_kib)
        if pct is not None:
            cpu.append(pct)
        for name, kib_of_kind in (run_kinds or {}).items():
            kinds.setdefault(name, []).append(kib_of_kind)
        say(f"{path} {i - START_RUNS + 1}/{RUNS}: frame pertama {ms:.0f} ms, RSS puncak "
            f"{kib / 1024:.1f} MiB, PSS puncak {(pss_kib or 0) / 1024:.1f} MiB" +
            (f", CPU diam {pct:.2f} %" if pct is not None else ""))
    n = len(frames)
    name = f"tavrosel-exam, {label}"
    add(f"{name}: start-up to first frame", median_or_none(frames), "ms", frame_target,
        f"median of {n} runs, min {min(frames):.0f}, max {max(frames):.0f}")
    peak = median_or_none(rss)
    add(f"{name}: peak resident memory", peak / 1024.0 if peak is not None else None, "MiB",
        memory_target, f"median of {len(rss)} runs, /usr/bin/time -v")
    peak = median_or_none(pss)
    add(f"{name}: peak PSS", peak / 1024.0 if peak is not None else None, "MiB", "",
        f"median of {len(pss)} runs, sampled every {SAMPLE_SECONDS * 1000:.0f} ms")
    if cpu:
        add(f"{name}: idle CPU, window open", median_or_none(cpu), "% of a core", "< 1 %",
            f"median of {len(cpu)} runs of {IDLE_SECONDS} s")
    if steps:
        order = sorted(steps, key=lambda step: statistics.median(steps[step]))
        add(f"{name}: start-up steps, ms after the start (medians)", median_or_none(frames),
            "ms", note=" · ".join(f"{step} {statistics.median(steps[step]):.0f}"
                                  for step in order) + " · first frame")
    if kinds:
        order = sorted(kinds, key=lambda kind: -statistics.median(kinds[kind]))
        add(f"{name}: resident memory by kind after the start (medians)",
            sum(statistics.median(v) for v in kinds.values()) / 1024.0, "MiB",
            note=" · ".join(f"{kind} {statistics.median(kinds[kind]) / 1024.0:.1f}"
                            for kind in order))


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
            say(f"Xvfb di {display}; per jalur gambar {START_RUNS} start singkat dan {RUNS} "
                f"start yang menunggu {SETTLE_SECONDS} s (otomatis: {IDLE_SECONDS} s diam)")
            linked = linked_libraries(os.path.join(build_dir, "src/app/tavrosel-exam"))
            for path, label, frame_target, memory_target in CLIENT_PATHS:
                client_figures(build_dir, origin, display, work, logs, linked, path, label,
                               frame_target, memory_target, add)
            linux_floor_figures(build_dir, display, work, logs, add)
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
            add("reference: Chromium", None, "", "", "chromium is not installed")
        else:
            try:
                browser_figures(chromium, origin, display if xvfb is not None else None, work,
                                logs, add)
            except (RuntimeError, OSError) as e:
                say(f"Chromium gagal: {e}")
                add("reference: Chromium", None, "", "", f"failed: {e}")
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
