// Reel angles (degrees) and tape dash offset, advanced once per page tick.

export function initialTransport() {
  return { supplyAngle: 0, takeupAngle: 0, dashOffset: 0 };
}

export function advanceTransport(t, speed) {
  return {
    supplyAngle: (t.supplyAngle + 0.42 * speed) % 360,
    takeupAngle: (t.takeupAngle + 0.92 * speed) % 360,
    dashOffset: t.dashOffset - 0.55 * speed,
  };
}
