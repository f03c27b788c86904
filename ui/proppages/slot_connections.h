#pragma once

// Connects an object's slots named on_<child's object name>_<signal> to
// those signals of its children, as Qt's connectSlotsByName does, but each
// slot name once: where a slot is declared both with the signal's argument
// and without it (clicked(bool) and clicked()), only the first declared
// one is connected, so one click runs the slot once. A slot with a default
// argument is one slot and is connected once.
class QObject;

void ConnectSlotsByNameOnce(QObject* object);
