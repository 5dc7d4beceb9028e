#!/usr/bin/env bash
# Prints the direct and the hosted chain figures side by side from the two
# benchmark programs' JSON output: configuration | block | direct realtime |
# hosted realtime | hosted/direct | per frame (direct, hosted).
set -euo pipefail
direct="$1"
hosted="$2"

jq -r --slurpfile hosted "$hosted" '
    def key: .name | sub("^process(Hosted)?Chain/"; "") | sub("_(mean|median|stddev|cv)$"; "");
    def ns: . * 1e9 | round;
    ($hosted[0].benchmarks | map (select (.run_type == "iteration" or .aggregate_name == "median")) | map ({ (key): . }) | add // {}) as $h
    | "| configuration | block | rate | direct realtime | hosted realtime | hosted/direct | per frame direct / hosted |",
      "|---|---|---|---|---|---|---|",
      (.benchmarks[]
       | select (.name | startswith ("processChain/"))
       | select (.run_type == "iteration" or .aggregate_name == "median")
       | . as $d
       | ($h[$d | key]) as $o
       | (($d.name | capture ("block:(?<b>[0-9]+)").b)) as $block
       | (($d.name | capture ("rate:(?<r>[0-9]+)").r)) as $rate
       | "| \($d.label) | \($block) | \($rate) | \($d.realtime | round) | \(if $o then ($o.realtime | round) else "-" end) | \(if $o then (($o.realtime / $d.realtime * 100 | round) | tostring) + " %" else "-" end) | \($d["s/sample"] | ns) / \(if $o then ($o["s/sample"] | ns) else "-" end) ns |")
' "$direct"
