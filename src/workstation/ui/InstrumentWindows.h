#pragma once
// The instrument's windows on the main window: "Instrument" opens the instrument control panel
// (with the live signal on its LED while it is open), and the schematic's "Manual Control..."
// the manual-control window.

class TfrmOVMain;

void BindInstrumentWindows(TfrmOVMain *w);
