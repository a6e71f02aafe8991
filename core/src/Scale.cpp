/*
 * Maps values onto pixels for a display axis. Set and SetDivisions store the origin, end, span and
 * division count together with a direction sign. Recompute derives the first and last values from
 * the origin, the start offset and the span, and the values per pixel from the pixel bounds.
 * ValueToPixel, PixelToValue and Contains read those derived fields, so the pixel bounds must be
 * set, and any change of start followed by a Recompute, before they are used. CStepScale splits an
 * ordered interval into equal steps.
 */
#include <core/Scale.h>

#include <cmath>

void CScale::Set(double origin, double end, double span, int divisions, bool recompute) {
  // The sign is +1 for a rising axis, -1 for a falling one and 0 when origin equals end; at 0 the
  // span adds nothing, so first and last value are both the origin.
  m_dDirection = origin < end ? 1.0 : (origin > end ? -1.0 : 0.0);
  m_dOrigin = origin;
  m_dEnd = end;
  m_dStart = 0.0;
  m_dSpan = span;
  m_nDivisions = divisions;
  if (recompute) Recompute();
}

void CScale::SetDivisions(double origin, double end, int divisions, double perDivision, bool recompute) {
  m_dPerDivision = perDivision;
  Set(origin, end, divisions * perDivision, divisions, recompute);
}

void CScale::Recompute() {
  m_dFirstValue = m_dDirection * m_dStart + m_dOrigin;
  m_dLastValue = m_dFirstValue + m_dDirection * m_dSpan;
  m_dFirstPixel = m_nPixelFrom;
  m_dLastPixel = m_nPixelTo;
  // Equal pixel bounds would divide by zero, so the ratio falls back to 1.
  m_dValuePerPixel =
      (m_nPixelTo == m_nPixelFrom) ? 1.0 : (m_dLastValue - m_dFirstValue) / (m_dLastPixel - m_dFirstPixel);
}

double CScale::ValueAtTick(double tick) const {
  // Ten ticks per division: a span of 10 over 10 divisions gives 0.1 per tick; no divisions gives
  // every tick the first value.
  const double perTick = m_nDivisions == 0 ? 0.0 : m_dDirection * m_dSpan / (m_nDivisions * 10.0);
  return perTick * tick + (m_dDirection * m_dStart + m_dOrigin);
}

void CScale::SetOffsetSteps(int steps) {
  const double perDivision = m_nDivisions == 0 ? 0.0 : m_dSpan / m_nDivisions;
  // Multiplying by the direction twice keeps only its magnitude, so the offset counts whole
  // divisions on a rising or a falling axis, and is 0 on a flat one.
  m_dStart = perDivision * steps * m_dDirection * m_dDirection;
  Recompute();
}

int CScale::ValueToPixel(double value) const {
  if (m_dValuePerPixel == 0.0) return static_cast<int>(m_dFirstPixel);
  const double pixel = (value - m_dFirstValue) / m_dValuePerPixel + m_dFirstPixel;
  if (!std::isfinite(pixel)) return 0;
  // Clamped to int's range, since a far-off value at a tiny values-per-pixel ratio would overflow
  // the cast.
  if (pixel >= 2147483647.0) return 2147483647;
  if (pixel <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(pixel);
}

double CScale::PixelToValue(double pixel) const { return (pixel - m_dFirstPixel) * m_dValuePerPixel + m_dFirstValue; }

bool CScale::Contains(double value) const {
  const double lo = m_dFirstValue < m_dLastValue ? m_dFirstValue : m_dLastValue;
  const double hi = m_dFirstValue < m_dLastValue ? m_dLastValue : m_dFirstValue;
  return value >= lo && value <= hi;
}

void SetPositionedAxis(CScale& axis, double perDivision, int position, bool recompute) {
  axis.SetDivisions(-5.0 * perDivision, 5.0 * perDivision, 10, perDivision, false);
  // The bottom edge shows the value of the position's tick (100 ticks over the ten divisions), so
  // a higher position raises the values at the edges and lowers the zero line.
  axis.m_dStart = (position - 50) * axis.m_dSpan / 100.0;
  if (recompute) axis.Recompute();
}

double CStepScale::Set(double a, double b) {
  m_dLow = a < b ? a : b;
  m_dHigh = a < b ? b : a;
  m_dStepCount = m_nSteps;
  // With no steps the step size is 1; the result counts from zero, not from the low end.
  m_dStepSize = m_nSteps == 0 ? 1.0 : (m_dHigh - m_dLow) / m_nSteps;
  return m_nCurrentStep * m_dStepSize;
}
