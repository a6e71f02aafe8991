// The marks an engine-tester reading holds while it has no value: what the polled readers store for
// a reading that is not valid, what a panel starts each visit with, and what a print item carries
// for a field that shows "---". The panels draw each mark as "---" with its unit, and the report
// prints it the same way.
#pragma once

namespace novalue {

inline constexpr int kSpeed = -1;               // engine speed, rpm
inline constexpr double kAdvance = -1000.0;     // ignition advance or preinjection, degrees of crankshaft
inline constexpr double kDwell = -1.0;          // dwell angle, percent
inline constexpr double kTemperature = -1.0;    // oil temperature, degrees Celsius
inline constexpr double kLeak = -1.0;           // leak check result of one cylinder, percent
// A high-voltage bar's volts (all cylinders, double coil) beside bars that show values: the bars
// print 0 or 1000 to 25000 V.
inline constexpr int kHighVoltage = -1;         // volts
// The voltage and current page's readings, their minimum and maximum: a value no probe of the
// board can read.
inline constexpr double kVoltage = -1.0e9;      // volts
inline constexpr double kCurrent = -1.0e9;      // amperes

}  // namespace novalue
