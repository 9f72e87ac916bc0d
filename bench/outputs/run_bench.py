#!/usr/bin/env python3
"""Output benchmark.

Streams a moving test pattern at 1920 x 1080, 30 fps, to a local nginx RTMP
server and records it to WebM at the same time, for 60 s, through the
program's Output (output_bench). Then does the same with bare gst-launch-1.0
pipelines that use the same encoders, settings and picture size, fed by
videotestsrc. Reports for both outputs the frames received against the
frames scheduled and the audio/video drift at the end (both from ffprobe),
and the CPU time of the program against the bare pipelines.

Targets: at least 99.5 % of the frames, drift under 40 ms, CPU at most 1.25
times the bare pipelines.

Usage: run_bench.py [--seconds 60] [--bench path/to/output_bench]

With --bench path/to/studio_bench (and DISPLAY set) the whole studio runs
instead: the camera test pattern and a lower third on Program, composed by
the frame loop, sent to one destination and recorded.
"""

import argparse
import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT, FPS = 1920, 1080, 30


def need(tool, package):
    path = shutil.which(tool) or shutil.which(tool, path="/usr/sbin:/usr/local/sbin")
    if not path:
        sys.exit(f"{tool} not found: install the Debian package {package}")
    return path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


class Ingest:
    """nginx with the RTMP module, recording every stream it receives."""

    def __init__(self, root):
        self.nginx = need("nginx", "nginx")
        module = "/usr/lib/nginx/modules/ngx_rtmp_module.so"
        if not os.path.exists(module):
            sys.exit(f"{module} not found: install the Debian package libnginx-mod-rtmp")
        self.root = root
        self.rec = os.path.join(root, "rec")
        os.makedirs(self.rec)
        os.chmod(self.rec, 0o777)
        self.port = free_port()
        conf = os.path.join(root, "nginx.conf")
        with open(conf, "w") as f:
            f.write(
                "daemon off;\nmaster_process off;\n"
                f"pid {root}/nginx.pid;\nerror_log {root}/error.log warn;\n"
                f"load_module {module};\n"
                "events { worker_connections 64; }\n"
                f"rtmp {{ server {{ listen 127.0.0.1:{self.port}; chunk_size 4096;\n"
                f"  application live {{ live on; record all; record_path {self.rec};\n"
                "    record_unique off; } } }\n")
        self.proc = subprocess.Popen(
            [self.nginx, "-p", root, "-e", f"{root}/error.log", "-c", conf],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_port(self.port):
            self.stop()
            sys.exit("nginx did not start")

    def url(self, key):
        return f"rtmp://127.0.0.1:{self.port}/live/{key}"

    def recorded(self, key):
        return os.path.join(self.rec, key + ".flv")

    def wait_recorded(self, key, timeout=15.0):
        path, last, stable = self.recorded(key), -1, 0
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            size = os.path.getsize(path) if os.path.exists(path) else 0
            stable = stable + 1 if size > 0 and size == last else 0
            if stable >= 5:
                return
            last = size
            time.sleep(0.1)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def bare_pipelines(stream_url, webm, frames):
    """The Output pipelines as gst-launch lines, fed by videotestsrc."""
    video = (f"videotestsrc is-live=true pattern=smpte horizontal-speed=8 num-buffers={frames} ! "
             f"video/x-raw,format=RGBA,width={WIDTH},height={HEIGHT},framerate={FPS}/1 ! "
             "videoconvert ! video/x-raw,format=I420 ! ")
    audio = (f"audiotestsrc is-live=true samplesperbuffer=1600 num-buffers={frames} volume=0.3 ! "
             "audio/x-raw,format=F32LE,rate=48000,channels=2,layout=interleaved ! "
             "audioconvert ! audioresample ! ")
    stream = (video + "openh264enc bitrate=6000000 rate-control=bitrate gop-size=60 "
              "complexity=low multi-thread=2 ! h264parse ! "
              "video/x-h264,stream-format=avc,alignment=au ! "
              "queue max-size-time=1000000000 ! "
              "flvmux name=mux streamable=true latency=500000000 ! "
              f"rtmp2sink location={stream_url} sync=false async-connect=false "
              + audio + "voaacenc bitrate=160000 ! aacparse ! queue ! mux.")
    record = (video + "vp8enc deadline=1 cpu-used=8 target-bitrate=6000000 threads=2 ! "
              "queue max-size-time=1000000000 ! webmmux name=mux ! "
              f"filesink location={webm} sync=false "
              + audio + "vorbisenc ! queue ! mux.")
    return [stream, record]


def probe(path):
    """Video packets, and the end times of the video and audio streams."""
    ffprobe = need("ffprobe", "ffmpeg")
    out = subprocess.run(
        [ffprobe, "-v", "error", "-show_entries",
         "packet=codec_type,pts_time,duration_time", "-of", "json", path],
        capture_output=True, text=True)
    if out.returncode != 0:
        return {"error": out.stderr.strip()}
    ends = {"video": 0.0, "audio": 0.0}
    counts = {"video": 0, "audio": 0}
    for p in json.loads(out.stdout).get("packets", []):
        kind = p.get("codec_type")
        if kind not in ends or "pts_time" not in p:
            continue
        counts[kind] += 1
        dur = float(p.get("duration_time", 0) or 0)
        if kind == "video" and dur == 0:
            dur = 1.0 / FPS
        ends[kind] = max(ends[kind], float(p["pts_time"]) + dur)
    return {"frames": counts["video"], "video_end_s": ends["video"],
            "audio_end_s": ends["audio"],
            "drift_ms": abs(ends["video"] - ends["audio"]) * 1000.0}


def report(label, scheduled, p):
    if "error" in p:
        return f"  {label:<24} ffprobe failed: {p['error']}", False
    share = 100.0 * p["frames"] / scheduled if scheduled else 0.0
    ok = share >= 99.5 and p["drift_ms"] < 40.0
    return (f"  {label:<24} {p['frames']:>5} / {scheduled:<5} frames ({share:6.2f} %)   "
            f"drift {p['drift_ms']:6.1f} ms   {'ok' if ok else 'MISSED'}"), ok


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--bench", default=os.environ.get(
        "LUMORA_OUTPUT_BENCH",
        os.path.join(here, "..", "..", "build", "bench", "outputs", "output_bench")))
    args = parser.parse_args()
    if not os.access(args.bench, os.X_OK):
        sys.exit(f"output_bench not found at {args.bench}: build the project or pass --bench")
    gst_launch = need("gst-launch-1.0", "gstreamer1.0-tools")
    frames = args.seconds * FPS

    with tempfile.TemporaryDirectory(prefix="lumora-bench-") as root:
        ingest = Ingest(root)
        try:
            # Bare pipelines: both at once, as the program runs both outputs.
            base_webm = os.path.join(root, "bare.webm")
            cpu0 = children_cpu()
            procs = [subprocess.Popen([gst_launch, "-q", "-e"] + line.split(),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                     for line in bare_pipelines(ingest.url("bare"), base_webm, frames)]
            for p in procs:
                _, err = p.communicate(timeout=args.seconds + 120)
                if p.returncode != 0:
                    sys.exit("gst-launch-1.0 failed: " + err.decode(errors="replace"))
            bare_cpu = children_cpu() - cpu0
            ingest.wait_recorded("bare")

            # The program's outputs.
            webm = os.path.join(root, "lumora.webm")
            cpu0 = children_cpu()
            run = subprocess.run([args.bench, "--seconds", str(args.seconds),
                                  "--width", str(WIDTH), "--height", str(HEIGHT),
                                  "--rtmp", ingest.url("lumora"), "--webm", webm],
                                 capture_output=True, text=True, timeout=args.seconds + 120)
            total_cpu = children_cpu() - cpu0
            if run.returncode != 0 or not run.stdout.strip():
                sys.exit("output_bench failed: " + run.stderr[-2000:])
            bench = json.loads(run.stdout.strip().splitlines()[-1])
            ingest.wait_recorded("lumora")

            rows = [("Lumora stream (RTMP)", bench["scheduled"], probe(ingest.recorded("lumora"))),
                    ("Lumora recording (WebM)", bench["scheduled"], probe(webm)),
                    ("bare stream (RTMP)", frames, probe(ingest.recorded("bare"))),
                    ("bare recording (WebM)", frames, probe(base_webm))]
        finally:
            ingest.stop()

    print(f"Output benchmark: {WIDTH}x{HEIGHT} at {FPS} fps for {args.seconds} s, "
          f"stream and recording together; nproc = {os.cpu_count()}")
    all_ok = True
    for i, (label, scheduled, p) in enumerate(rows):
        line, ok = report(label, int(scheduled), p)
        print(line)
        all_ok = all_ok and (ok or i >= 2)
    ratio = bench["cpu_s"] / bare_cpu if bare_cpu else float("inf")
    cpu_ok = ratio <= 1.25
    print(f"  CPU: Lumora {bench['cpu_s']:.1f} s (process total {total_cpu:.1f} s, "
          f"feeding {bench.get('feed_ms_per_frame', float('nan')):.2f} ms/frame), bare pipelines "
          f"{bare_cpu:.1f} s, ratio {ratio:.3f} (target <= 1.25) {'ok' if cpu_ok else 'MISSED'}")
    if bench.get("resyncs"):
        print(f"  frame schedule resynchronised {bench['resyncs']} times")
    for key in ("stream_error", "recording_error"):
        if bench.get(key):
            print(f"  {key}: {bench[key]}")
    print("RESULT:", "all targets met" if all_ok and cpu_ok else "targets missed")


if __name__ == "__main__":
    main()
