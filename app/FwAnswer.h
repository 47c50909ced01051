#pragma once
// The keys of pramix-fw's answers, one object per device (per entry for
// list): the keys every answer carries, then those of its command, as
// docs/pramix-fw.schema.json documents them. An answer is made with all its
// keys null; what is known is filled in.

#include "app/FwResultWriter.h"
#include "firmware/WriteOutcome.h"

#include <map>
#include <string>
#include <vector>

// The version of the answers' layout, raised when a key changes its meaning
// or goes away.
constexpr int FwSchemaVersion = 1;

// The commands as the answers name them.
namespace FwCommand {
inline const std::string List = "list";
inline const std::string Info = "info";
inline const std::string Config = "config";
inline const std::string ConfigSet = "config set";
inline const std::string Reset = "reset";
inline const std::string Update = "update";
inline const std::string Factory = "factory";
inline const std::string Inspect = "inspect";
inline const std::string History = "history";
} // namespace FwCommand

// An answer of `command` with every key null but schema_version and command.
TFwResultWriter NewFwAnswer(const std::string& command);

// Each value of `own` into `answer`, under its own key or the one `renamed`
// gives it.
void AddOwnValues(TFwResultWriter& answer, const TFwResultWriter& own,
                  const std::map<std::string, std::string>& renamed = {});

// The keys of a writing command that come from the outcome record: null
// where the record does not know them (all of them when no operation ran).
void AddWriteOutcome(TFwResultWriter& values, const TWriteOutcome& outcome);
