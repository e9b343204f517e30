#!/usr/bin/python3
# A page in a bare WebKitGTK view of the editor's size (1024 x 704, no
# hardware acceleration, as the editor's web view), with meter levels pushed
# 30 times a second as the editor does. Prints the CPU of this process (the
# view's UI side) and of its web and network processes over the measured
# span, as shares of one core, the web process's threads by name (its main
# thread, where script, style, layout and painting run, apart from the
# compiler's and the collector's helpers), and what the engine copied to the
# window per frame (frames a second, rectangles a second, pixels a frame).
#   bare_view.py PAGE.html [silence|steady|moving|none] [SECONDS] [SCRIPT.js]
# SCRIPT.js is evaluated before each push; for the editor's page, give it the
# editor's embed-fix script, written out (from the repository root) by
#   node --input-type=module -e "import { EMBED_FIX } from './ui/test/support/browser.js'; process.stdout.write(EMBED_FIX)" > embed-fix.js
# floor.html beside this file, with "none", is the engine's own floor.
# areas.html beside it is the panel's moving frame filled plainly, and
# least.html, with "moving", the panel's moving parts alone.
# WINDOW_X places the window (px from the screen's left edge) and WARM_UP
# sets the seconds before the measured span (4); side_by_side.sh uses both.
# STYLE='css' measures what a style costs in this one view instead: SECONDS
# becomes the length of a phase, and 20 phases alternate without and with
# the style (added to the page and taken away again); it prints the web
# process's and this process's CPU in each, and the differences of the
# phases paired in time, whose median is the style's cost. Far less noisy
# than two views side by side, since both sides share one process. With
# least.html, a STYLE that is only a comment naming some of its parts
# ('/* needles transport programme text */') holds them still in the
# phases with it: what drawing each costs beside the frame itself.
# Needs python3-gi, gir1.2-webkit2-4.1 and python3-gi-cairo.
import json, math, os, random, sys
import gi
gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import Gdk, GLib, Gtk, WebKit2

page = sys.argv[1]
programme = sys.argv[2] if len(sys.argv) > 2 else 'moving'
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
prelude = open(sys.argv[4]).read() if len(sys.argv) > 4 else ''
if programme not in ('silence', 'steady', 'moving', 'none'):
    sys.exit("programme must be silence, steady, moving or none")

settings = WebKit2.Settings()
settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
view = WebKit2.WebView.new_with_settings(settings)
background = Gdk.RGBA()
background.parse('#1b1b1b')
view.set_background_color(background)
window = Gtk.Window()
window.set_default_size(1024, 704)
window.add(view)
window.move(int(os.environ.get('WINDOW_X', '0')), 0)
window.show_all()
view.load_uri('file://' + os.path.abspath(page))

flicker = 0.0


def vu_now():
    """The input level in VU: like music, 30 dB down and up three times a second with a flicker."""
    global flicker
    if programme == 'silence':
        return -102.0
    if programme == 'steady':
        return 0.0
    flicker = 0.7 * flicker + 0.3 * random.uniform(-2, 2)
    t = GLib.get_monotonic_time() / 1e6
    return 3 - 15 * (1 - math.cos(2 * math.pi * 3 * t)) + flicker


def push():
    if programme != 'none':
        vu = vu_now()
        script = prelude + 'if(window.VK&&VK.setVU)VK.setVU(%.1f,%.1f);' % (vu, vu - 1.5)
        view.evaluate_javascript(script, -1, None, None, None, None, None)
    return True


copies = {'on': False, 'frames': 0, 'rects': 0, 'pixels': 0}


def on_draw(_, cr):
    if copies['on']:
        rects = cr.copy_clip_rectangle_list()
        copies['frames'] += 1
        copies['rects'] += len(rects)
        copies['pixels'] += sum(r.width * r.height for r in rects)
    return False


view.connect('draw', on_draw)


def cpu_seconds_of(stat_path):
    fields = open(stat_path).read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def cpu_seconds(pid):
    return cpu_seconds_of('/proc/%d/stat' % pid)


def processes():
    found = {'ui': os.getpid()}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                stat = open('/proc/%s/stat' % entry).read()
            except OSError:
                continue
            name = stat.split('(', 1)[1].rsplit(')', 1)[0]
            if int(stat.rsplit(')', 1)[1].split()[1]) == os.getpid():
                found[name] = int(entry)
    return found


def thread_seconds(pid):
    """CPU seconds of a process's threads, summed by thread name."""
    by_name = {}
    for task in os.listdir('/proc/%d/task' % pid):
        try:
            name = open('/proc/%d/task/%s/comm' % (pid, task)).read().strip()
            by_name[name] = by_name.get(name, 0) + cpu_seconds_of('/proc/%d/task/%s/stat' % (pid, task))
        except OSError:
            continue
    return by_name


span = {}


def start():
    copies['on'] = True
    span['processes'] = processes()
    span['before'] = {k: cpu_seconds(p) for k, p in span['processes'].items()}
    span['web'] = span['processes'].get('WebKitWebProces')
    span['threads'] = thread_seconds(span['web']) if span['web'] else {}
    GLib.timeout_add(int(seconds * 1000), finish)
    return False


def finish():
    shares = {k: 100 * (cpu_seconds(p) - span['before'][k]) / seconds for k, p in span['processes'].items()}
    frames = max(1, copies['frames'])
    threads = thread_seconds(span['web']) if span['web'] else {}
    thread_shares = {k: 100 * (v - span['threads'].get(k, 0)) / seconds for k, v in threads.items()}
    print('%s, %s: %.2f %% of one core (%s); load %s' % (
        os.path.basename(page), programme, sum(shares.values()),
        ', '.join('%s %.2f %%' % kv for kv in sorted(shares.items())), open('/proc/loadavg').read().split()[0]))
    print('  web process by thread: %s' % ', '.join(
        '%s %.2f %%' % kv for kv in sorted(thread_shares.items(), key=lambda kv: -kv[1]) if kv[1] > 0))
    print('  copied to the window: %.1f frames/s, %.1f rectangles/s, %.0f px a frame' % (
        copies['frames'] / seconds, copies['rects'] / seconds, copies['pixels'] / frames))
    Gtk.main_quit()
    return False


STYLE_ON = "(function(){var s=document.getElementById('vk-phase-style');if(!s){s=document.createElement('style');s.id='vk-phase-style';document.head.appendChild(s);}s.textContent=%s;})();"
STYLE_OFF = "(function(){var s=document.getElementById('vk-phase-style');if(s)s.textContent='';})();"
PHASES = 20
phases = {'at': None, 'shares': []}


def next_phase():
    web = processes().get('WebKitWebProces')
    now = (cpu_seconds(web), cpu_seconds(os.getpid()))
    if phases['at'] is not None:
        phases['shares'].append(tuple(100 * (b - a) / seconds for a, b in zip(phases['at'], now)))
    if len(phases['shares']) == PHASES:
        report_phases(phases['shares'])
        Gtk.main_quit()
        return False
    with_style = len(phases['shares']) % 2 == 1
    view.evaluate_javascript(STYLE_ON % json.dumps(os.environ['STYLE']) if with_style else STYLE_OFF, -1, None, None, None, None, None)
    phases['at'] = now
    return True


def report_phases(shares):
    plain, styled = shares[0::2], shares[1::2]
    mean = lambda values: sum(values) / len(values)
    paired = sorted(b[0] - a[0] for a, b in zip(plain, styled))
    median = (paired[len(paired) // 2] + paired[(len(paired) - 1) // 2]) / 2
    print('%s, %s: without the style web %.2f %%, ui %.2f %%; with it web %.2f %%, ui %.2f %%' % (
        os.path.basename(page), programme, mean([a[0] for a in plain]), mean([a[1] for a in plain]),
        mean([b[0] for b in styled]), mean([b[1] for b in styled])))
    print('  the style costs the web process %.2f points (median of %d pairs: %s)' % (
        median, len(paired), ' '.join('%.1f' % d for d in paired)))


def start_phases():
    next_phase()
    GLib.timeout_add(int(seconds * 1000), next_phase)
    return False


GLib.timeout_add(33, push)
# Past the page's start-up.
GLib.timeout_add(int(1000 * float(os.environ.get('WARM_UP', '4'))), start_phases if os.environ.get('STYLE') else start)
Gtk.main()
