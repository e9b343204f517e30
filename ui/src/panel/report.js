// The page's single report step. VK.onParam is looked up afresh at every
// report so that a bridge installed at any moment takes effect at once; a
// failing bridge must never disturb the panel.
export function report(win, bind, value) {
  try {
    const vk = win.VK;
    if (vk && typeof vk.onParam === 'function') vk.onParam(bind, value);
  } catch (_) {
    // dropped on purpose
  }
}
