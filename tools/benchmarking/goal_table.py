#!/usr/bin/env python3
"""Runs the benchmarks behind the speed goals of the frame path and the VM
loop, pinned to one core with five repetitions, and prints the medians next
to each goal.

    python3 tools/benchmarking/goal_table.py [build dir] [core]
"""
import json
import subprocess
import sys

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/gcc"
CORE = sys.argv[2] if len(sys.argv) > 2 else "7"

# (binary, benchmark filter)
RUNS = [
    ("bench/render/bench_render", "BM_(Memcpy|DialogueFrame)/1280/720"),
    ("bench/text/bench_text",
     "BM_DialoguePage200Onto(Transparent|WindowFill)|BM_DrawBaseline_Memcpy1280x720|"
     "BM_MessageWindow400Japanese|BM_MemcpyFrame800x200"),
    ("bench/vm/bench_vm", "BM_InterpreterLoop"),
    ("bench/formats/bench_formats", "BM_(LzssOnly|DecodeAkb)/akb24|BM_MemcpyFrame"),
    ("bench/audio/bench_audio", "BM_MixerRender16Voices|BM_MemcpyMixerInput"),
    ("bench/scene3d/bench_scene3d", "BM_Memcpy|BM_DrawView"),
    ("bench/runtime/bench_runtime", "BM_TickDuringMapStep|BM_MemcpyFrameBaseline"),
]

# (label, benchmark name, field, scale, unit, goal text, test)
GOALS = [
    ("dialogue frame, four steps", "BM_DialogueFrame/1280/720/manual_time", "x_memcpy", 1,
     "x memcpy", "<= 6", lambda v: v <= 6),
    ("200-char page onto a fresh transparent layer",
     "BM_DialoguePage200OntoTransparent/manual_time", "real_time", 1, "ms", "< 1 ms",
     lambda v: v < 1),
    ("200-char page onto the translucent window fill",
     "BM_DialoguePage200OntoWindowFill/manual_time", "real_time", 1, "ms", "< 1 ms",
     lambda v: v < 1),
    ("400-char message window fitted and drawn", "BM_MessageWindow400Japanese/manual_time",
     "real_time", 1, "ms", "< 2.5 ms", lambda v: v < 2.5),
    ("VM simple instructions", "BM_InterpreterLoop", "items_per_second", 1e-6, "M/s",
     ">= 150 M/s", lambda v: v >= 150),
    ("VM allocations per instruction", "BM_InterpreterLoop", "allocs_per_instr", 1, "",
     "0", lambda v: v == 0),
    ("24-bit AKB decode", "BM_DecodeAkb/akb24/manual_time", "x_lzss", 1, "x LZSS",
     "<= 1.3", lambda v: v <= 1.3),
    ("mixer, 16 voices, per-tick blocks, fades running",
     "BM_MixerRender16Voices/manual_time", "realtime_x", 1, "x real time", ">= 500",
     lambda v: v >= 500),
    ("3D map view, 2,244 textured triangles at 1280x720", "BM_DrawView/manual_time",
     "ms_per_view", 1, "ms", "< 8 ms", lambda v: v < 8),
    ("tick during a 3D map step at 1280x720", "BM_TickDuringMapStep", "frame_budget_%", 1,
     "% of 16.7 ms", "< 50 %", lambda v: v < 50),
]


def medians(binary, pattern):
    out = subprocess.run(
        ["taskset", "-c", CORE, f"{BUILD}/{binary}", f"--benchmark_filter={pattern}",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    found = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            found[b["run_name"]] = b
    return found


def main():
    results = {}
    for binary, pattern in RUNS:
        results.update(medians(binary, pattern))
    print("| goal | median | target | met |")
    print("|---|---|---|---|")
    for label, name, field, scale, unit, goal, test in GOALS:
        b = results.get(name)
        if b is None or field not in b:
            print(f"| {label} | (not run) | {goal} | |")
            continue
        value = b[field] * scale
        if field == "real_time":  # in milliseconds, whatever unit the run used
            value = b[field] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        print(f"| {label} | {value:.3f} {unit} | {goal} | {'yes' if test(value) else 'no'} |")
    print()
    print("medians of every benchmark run:")
    for name, b in sorted(results.items()):
        extra = {k: round(v, 4) for k, v in b.items()
                 if k in ("x_memcpy", "x_lzss", "realtime_x", "items_per_second",
                          "allocs_per_instr", "ms_per_view", "frame_budget_%")}
        print(f"  {name}: {b['real_time']:.4g} {b['time_unit']} {extra}")


if __name__ == "__main__":
    main()
