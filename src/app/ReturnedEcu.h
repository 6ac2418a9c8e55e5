// ReturnedEcu: the question asked when an ECU that answers again (after the
// port was lost, chosen again or changed, or after a long silence) holds
// other settings than the program had read, while edits wait to be written:
// which of the two the ECU is to keep.
#pragma once

#include <QString>
#include <vector>

class QWidget;

// The question's text: how many settings differ and the first few by name,
// and how many edits wait.
QString ReturnedEcuText(const std::vector<int>& differing, const std::vector<int>& edited);
// How many settings the bytes at these ImageOffsets belong to (a map or a
// table counts once).
int SettingsIn(const std::vector<int>& offsets);

// Asks; true for "Send my N edits", false for "Keep the ECU's settings"
// (also Esc and closing the box: nothing goes out that the tuner did not
// choose).
bool AskSendEditsToReturnedEcu(QWidget* parent, const std::vector<int>& differing,
                               const std::vector<int>& edited);
