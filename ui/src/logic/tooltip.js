// @ts-check
import { clamp } from './knob.js';

const HALF_TIP_WIDTH = 105;
const EDGE_INSET = 109; // half the tip plus a 4 px margin from the plate edge
const TOP_ZONE = 120;
const GAP = 8;

// Anchor of the tip for a region rectangle `r`, both rectangles in viewport
// coordinates; the result is relative to the panel rectangle `b`.
/**
 * @param {{ left: number, top: number, width: number, bottom: number }} r
 * @param {{ left: number, top: number, width: number }} b
 */
export function placeTip(r, b) {
  const above = r.top - b.top >= TOP_ZONE;
  const x = Math.round(clamp(r.left - b.left + r.width / 2, EDGE_INSET, b.width - EDGE_INSET));
  const y = above ? Math.round(r.top - b.top - GAP) : Math.round(r.bottom - b.top + GAP);
  return { x, y, above };
}

export const TIP_WIDTH = HALF_TIP_WIDTH * 2;
