// Runs the page tick while the panel can be seen and something on it moves,
// and nothing at all otherwise: no timer is left running.
// - Hidden is the document's own visibility or the native side's word
//   through VK.setVisible(false) (a host may hide the editor's window
//   without the web view noticing). Shown again, the panel catches up on
//   the ticks it missed, at most MAX_CATCH_UP_TICKS of them (by then the
//   needles have settled and the curve has eased), and draws at once.
// - At rest (the tick reports that nothing moves) the timer stops until the
//   controller wakes it: new levels, a change of the controls.
export const MAX_CATCH_UP_TICKS = 40;

export function createPacer(win, ctl, tickMs) {
  const doc = win.document;
  let timer = null;
  let hiddenSince = null;
  let nativeVisible = true;

  const visible = () => nativeVisible && doc.visibilityState !== 'hidden';

  function stopTimer() {
    if (timer !== null) win.clearInterval(timer);
    timer = null;
  }

  function tick() {
    if (!ctl.tick()) stopTimer();
  }

  function startTimer() {
    if (timer === null) timer = win.setInterval(tick, tickMs);
  }

  function update() {
    if (visible() && hiddenSince !== null) {
      const missed = Math.floor((win.performance.now() - hiddenSince) / tickMs);
      hiddenSince = null;
      ctl.resume(Math.min(missed, MAX_CATCH_UP_TICKS));
      startTimer();
    } else if (!visible() && hiddenSince === null) {
      stopTimer();
      hiddenSince = win.performance.now();
      ctl.pause();
    }
  }

  function wake() {
    if (hiddenSince === null) startTimer();
  }

  ctl.setWake(wake);
  doc.addEventListener('visibilitychange', update);
  if (visible()) startTimer();
  else update();
  return {
    setVisible(visible) {
      nativeVisible = Boolean(visible);
      update();
    },
    stop() {
      doc.removeEventListener('visibilitychange', update);
      ctl.setWake(() => {});
      stopTimer();
    },
  };
}
