#!/usr/bin/python3
# The CPU a host's process tree spends over a span, by process, as shares of
# one core:   tree_cpu.py PID SECONDS
# PID is "host"; the editor's web child (named like the host, or after the
# memory file it runs from) is "web child"; the engine's processes go by their
# names. A process that starts or ends within the span is left out.
import os, sys, time

TICKS = os.sysconf('SC_CLK_TCK')


def stat(pid):
    """(name, parent, CPU ticks) of a process, or None once it is gone."""
    try:
        text = open(f'/proc/{pid}/stat').read()
    except OSError:
        return None
    name = text[text.index('(') + 1:text.rindex(')')]
    fields = text[text.rindex(')') + 2:].split()
    return name, int(fields[1]), int(fields[11]) + int(fields[12])


def tree(root):
    """root's stat and its descendants', by pid."""
    every = {int(p): s for p in os.listdir('/proc') if p.isdigit() and (s := stat(p))}
    found, queue = {}, [root]
    while queue:
        pid = queue.pop()
        if pid in every:
            found[pid] = every[pid]
            queue += [child for child, s in every.items() if s[1] == pid]
    return found


def role(pid, name, root, host_name):
    if pid == root:
        return 'host'
    return 'web child' if name.startswith('memfd:juce') or name == host_name else name


root, seconds = int(sys.argv[1]), float(sys.argv[2])
before, start = tree(root), time.monotonic()
time.sleep(seconds)
after, span = tree(root), time.monotonic() - start

if root not in after:
    sys.exit(f'tree_cpu: process {root} ended within the span')

shares = {}
for pid, (name, _, ticks) in after.items():
    if pid in before:
        key = role(pid, name, root, after[root][0])
        shares[key] = shares.get(key, 0) + (ticks - before[pid][2]) / TICKS / span * 100

split = ', '.join(f'{name} {share:.1f}' for name, share in sorted(shares.items(), key=lambda item: -item[1]))
print(f'tree {sum(shares.values()):.1f} % | {split} | load {os.getloadavg()[0]:.1f}')
