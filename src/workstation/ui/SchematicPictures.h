#pragma once
// The pictures of the instrument schematic, drawn with QPainter the first time they are asked
// for and kept: the OV2 gas unit with its flush valves 3 and 4 in the four combinations
// ("GasUnit0".."GasUnit3", 170 x 225), a gold trap idle, heating and cooling ("GOLDTRAP0"..
// "GOLDTRAP2", 54 x 38, transparent around the trap so the unit's pipes show through), the DUD
// Vantrel unit in its seven conditions ("VANTREL0".."VANTREL6", 170 x 225) and the block valve's
// cross ("CROSS", 14 x 14).
//
// Pipes are drawn as the hoses around the unit are (a black wall, the inner colour of what flows),
// without antialiasing, so a gas unit's argon lines are pure lime (0, 255, 0): TGasUnit turns
// them red when the argon is off.  Within the unit's argon rectangles nothing else is pure lime
// or red.

#include <QImage>
#include <QPoint>
#include <QString>

namespace SchematicPictures {

// A null image for any other name.
const QImage &Picture(const QString &name);

// The pipes' colours: what flows (the hoses of TOVIIPanel use the same).
inline constexpr QRgb Sample = 0xFF00FFFF; // cyan
inline constexpr QRgb Argon = 0xFF00FF00;  // lime: argon (purge) flowing
inline constexpr QRgb ArgonOff = 0xFFFF0000;
inline constexpr QRgb Idle = 0xFF808080;   // nothing flows

// Where the gas-unit pictures show things (unit coordinates), for the widgets and for tests.
inline constexpr QPoint ArgonInlet{43, 212};  // inside the argon inlet pipe, above the unit's foot
inline constexpr QPoint Valve3{20, 150};      // flush valve of trap 1
inline constexpr QPoint Valve4{75, 207};      // flush valve of trap 2
inline constexpr QPoint SampleLine{107, 180}; // the sample port's pipe inside the unit
inline constexpr QPoint CrossAt{153, 88};     // the block valve's cross, top left
inline constexpr QPoint Trap1At{43, 148};
inline constexpr QPoint Trap2At{112, 148};

} // namespace SchematicPictures
