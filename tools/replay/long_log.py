#!/usr/bin/env python3
"""Writes a long call log: FRAMES frames made of the calls of the given logs,
comments dropped, repeated in their order, the last round cut at the frame
that makes FRAMES.

    long_log.py FRAMES OUT LOG...
"""
import sys
frames, out, logs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
block = []
for path in sorted(logs):
    with open(path) as log:
        for line in log:
            call = line.split('#', 1)[0].strip()
            if call:
                block.append(call + '\n')
per_block = sum(line.startswith('Elapse') for line in block)
text = ''.join(block)
with open(out, 'w') as log:
    whole, rest = divmod(frames, per_block)
    for _ in range(whole):
        log.write(text)
    for line in block:
        if rest == 0:
            break
        log.write(line)
        rest -= line.startswith('Elapse')
