import { h, render } from 'preact';
import { Panel } from './Panel.jsx';
import { createController, TICK_MS } from './controller.js';
import { createPacer } from './pacer.js';

function installGlobals(win, ctl, pacer) {
  const vk = win.VK && typeof win.VK === 'object' ? win.VK : {};
  vk.setParam = (bind, value) => ctl.setParam(bind, value);
  if (typeof vk.onParam !== 'function') vk.onParam = () => {};
  if (typeof vk.onGesture !== 'function') vk.onGesture = () => {};
  vk.setVU = (inLevel, outLevel) => ctl.setVU(inLevel, outLevel);
  vk.setVisible = (visible) => {
    if (!visible) ctl.endDrag();
    pacer.setVisible(visible);
  };
  win.VK = vk;
}

function installTooltipTracking(root, ctl) {
  root.addEventListener('mousemove', (e) => ctl.trackPointer(e, root));
  root.addEventListener('mouseleave', () => ctl.clearTip());
}

// Nothing on the panel is text to select; a selection would only paint
// the panel pink (select-all, double and triple clicks).
function preventSelection(doc) {
  doc.addEventListener('selectstart', (e) => e.preventDefault());
}

// A page that is hidden or goes away ends the drag in progress.
function endDragWhenGone(win, doc, ctl) {
  win.addEventListener('pagehide', () => ctl.endDrag());
  doc.addEventListener('visibilitychange', () => doc.visibilityState === 'hidden' && ctl.endDrag());
}

export function mount(container, win = window) {
  let ctl = null;
  const redraw = () => render(h(Panel, { ctl }), container);
  ctl = createController(win, redraw);
  ctl.draw();
  const root = container.ownerDocument.getElementById('ft-root');
  installTooltipTracking(root, ctl);
  preventSelection(container.ownerDocument);
  endDragWhenGone(win, container.ownerDocument, ctl);
  ctl.resetMotion();
  const pacer = createPacer(win, ctl, TICK_MS);
  installGlobals(win, ctl, pacer);
  return function unmount() {
    ctl.endDrag();
    pacer.stop();
    render(null, container);
  };
}

window.__ftPanel = { mount };
