// The page's single report step. VK.onParam is looked up afresh at every
// report so that a bridge installed at any moment takes effect at once; a
// failing bridge must never disturb the panel.
export function report(win, bind, value) {
  call(win, 'onParam', bind, value);
}

// Where a user's change of a control begins and ends (a knob drag, a click),
// so that the host can record and undo it as one. The same rules as above.
export function reportGesture(win, bind, begins) {
  call(win, 'onGesture', bind, begins);
}

function call(win, name, bind, value) {
  try {
    const vk = win.VK;
    if (vk && typeof vk[name] === 'function') vk[name](bind, value);
  } catch (_) {
    // dropped on purpose
  }
}
