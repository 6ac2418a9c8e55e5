// SettingItems: the item texts of the settings' drop-down lists, in index
// order (the stored byte is the item index). One copy for the pages and
// dialogs that show the lists and for the dictionary of settings that names
// their values. Widget-free.
#pragma once

namespace settingitems {

// Index order, as the pages list them.
inline constexpr const char* kFuelTuneModes[] = {
    "1=MAP, 2=unused",
    "1=MAP (default), 2=TPS (fallback)",
    "1=MAP (fallback), 2=TPS (default)",
    "1=MAP, 2=TPS, max(MAP,TPS)",
    "1=MAP, 2=TPS, avg(MAP,TPS)",
    "1=MAP, 2=TPS, min(MAP,TPS)",
    "1=MAP, 2=TPS, MAP+TPS",
    "1=unused, 2=TPS",
    "1=MAP, 2=TPS - use MAP if TPS=0",
    "1=MAP, 2=MAP, digital input to select #2",
    "1=TPS, 2=TPS, digital input to select #2",
    "1=MAP, 2=TPS, digital input to select #2",
    "1=MAP, 2=TPS, MAP x TPS",
};

inline constexpr const char* kIgnTuneModes[] = {
    "1=MAP, 2=unused",
    "1=MAP (default), 2=TPS (fallback)",
    "1=MAP (fallback), 2=TPS (default)",
    "1=MAP, 2=TPS, ign=max(MAP,TPS)",
    "1=MAP, 2=TPS, ign=avg(MAP,TPS)",
    "1=MAP, 2=TPS, ign=min(MAP,TPS)",
    "1=MAP, 2=TPS, ign=MAP+TPS (both signed)",
    "1=unused, 2=TPS",
    "1=MAP, 2=TPS - use MAP if TPS=0",
    "1=MAP, 2=MAP, digital input to select #2",
    "1=TPS, 2=TPS, digital input to select #2",
    "1=MAP, 2=TPS, digital input to select #2",
    "1=MAP, 2=TPS, ign=MAP x TPS / 10",
};

inline constexpr const char* kEgoTypes[] = {
    "None",
    "OEM, narrow band",
    "UEGO 0-3V",
    "Bosch Wideband (0-1V)",
    "Zeitronix (0.4-3V)",
    "UEGO 0-5V on spare input",
    "Zeitronix on spare input",
};

inline constexpr const char* kBlowoffItems[] = {"Off", "Normal", "Flutter"};

inline constexpr const char* kSerialPortItems[] = {"M&W UEGO LSU4", "TechEdge WBO2 V2",
                                                   "Innovative LM-1 / LC-1"};

// The inner runs of spaces line the patterns up in the list.
inline constexpr const char* kSequenceItems[] = {
    "All At Once",
    "Alternate                  12-34-12-34",
    "Full Sequential         1-2-3-4",
    "Alternate                  12-__-34-__",
    "Half Speed Seq       1-_-2-_-3-_-4-_",
    "Third Speed Seq     1-_-_-2-_-_-3-_-_-4-_-_",
    "Quarter Speed Seq 1-_-_-_-2-_-_-_-3-_-_-_-4-_-_-_",
    "Batch every cyl 1    1234-_-_-_.....",
};

inline constexpr const char* kCurrentItems[] = {"0.5 Amps", "0.9 Amps", "1.5 Amps", "1.9 Amps"};

// There is no "9": item 9 reads "10".
inline constexpr const char* kDitherPeriodItems[] = {"Off", "1",  "2",  "3",  "4",  "5",  "6",
                                                     "7",   "8",  "10", "11", "12", "13", "14",
                                                     "15",  "16", "17", "18", "19", "20"};

inline constexpr const char* kDitherFilterItems[] = {"None", "50%",  "25%",  "12.5%", "6.3%",
                                                     "3.1%", "1.6%", "0.8%", "0.4%"};

// Item i is i counts of 44 ms.
inline constexpr const char* kDitherStabiliseItems[] = {
    "None", "44",  "88",  "132", "176", "220", "264", "308", "352", "396", "440",  "484", "528",
    "572",  "616", "660", "704", "748", "792", "836", "880", "924", "968", "1012", "1056"};

inline constexpr const char* kStepPeriodItems[] = {"11ms", "22ms", "44ms", "88ms", "176ms"};

inline constexpr const char* kIgnSenseItems[] = {"Falling Edge (Normal igniter)",
                                                 "Rising Edge (Some Honda)"};

inline constexpr const char* kIgnPatternItems[] = {"Both At Once (Distributor)",
                                                   "Alternate Outputs (4 cyl wasted spark)",
                                                   "Sequential 3 (6 cyl wasted spark, 3 cyl DF)"};

inline constexpr const char* kIgn3Items[] = {"Tachometer (50% DC)", "Tachometer (1.5ms)", "Ign 3"};

// The Aux Out PWM frequency list (the dictionary and the page map each item to
// its period).
inline constexpr const char* kAuxOutFreqItems[] = {"25 Hz",  "50 Hz", "100 Hz", "200 Hz", "250 Hz",
                                                   "500 Hz", "1 kHz", "2 kHz",  "23 Hz"};

}  // namespace settingitems
