#include "history/HistoryRow.h"

const char* HistoryStateName(THistoryState state) {
    switch (state) {
    case THistoryState::Done:
        return "done";
    case THistoryState::Running:
        return "running";
    case THistoryState::Interrupted:
        return "interrupted";
    }
    return "";
}
