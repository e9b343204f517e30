// @ts-check
// Reel angles (degrees) and tape dash offset, advanced once per page tick.

/** @typedef {{ supplyAngle: number, takeupAngle: number, dashOffset: number }} TransportState */

/** @returns {TransportState} */
export function initialTransport() {
  return { supplyAngle: 0, takeupAngle: 0, dashOffset: 0 };
}

/**
 * A speed that is not a finite number stands the transport still, so the
 * angles and the offset stay finite whatever the state holds.
 * @param {TransportState} t @param {unknown} speed ips
 * @returns {TransportState}
 */
export function advanceTransport(t, speed) {
  const ips = Number(speed);
  const v = Number.isFinite(ips) ? ips : 0;
  return {
    supplyAngle: (t.supplyAngle + 0.42 * v) % 360,
    takeupAngle: (t.takeupAngle + 0.92 * v) % 360,
    dashOffset: t.dashOffset - 0.55 * v,
  };
}
