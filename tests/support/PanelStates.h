// The port panel's three states, as the sets of its controls that are enabled in each: the
// same for the window model's fake front end and both real front ends' tests.
#pragma once

#include <set>
#include <string>

namespace apptest {

using Names = std::set<std::string>;

inline const Names kPanelControls = {"ComboPort", "cmdOpenPort", "cmdClosePort", "Combt",
                                     "StopBit",   "Parity",      "Command1"};
inline const Names kClosedState = {"ComboPort", "cmdOpenPort", "Combt",
                                   "StopBit",   "Parity",      "Command1"};
inline const Names kOpenState = {"cmdClosePort"};
// After a failed open the line settings stay changeable: like Closed.
inline const Names kOpenFailedState = kClosedState;

}  // namespace apptest
