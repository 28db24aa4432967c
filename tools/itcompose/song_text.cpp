// Song text parsing: one statement per line, patterns as blocks of row lines.
#include "tools/itcompose/song_text.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/itcompose/synth.h"

namespace itcompose {
namespace {

using itwriter::Envelope;
using itwriter::Instrument;
using itwriter::Module;
using itwriter::Sample;

struct Setting {
  std::string key;
  std::string value;  // "" for a bare flag
};

struct Statement {
  std::vector<std::string> words;  // keyword and positional words (quotes removed)
  std::vector<Setting> settings;   // key=value words and bare flags after the positional ones
};

class Parser {
 public:
  Parser(Module& module, ComposeError& error) : module_(module), error_(error) {}
  bool Run(const std::string& text);

 private:
  bool Fail(const std::string& message) {
    error_ = {line_, message};
    return false;
  }
  bool Statement(const std::string& text);
  bool Song(const struct Statement& s);
  bool Channel(const struct Statement& s);
  bool SampleLine(const struct Statement& s);
  bool InstrumentLine(const struct Statement& s);
  bool EnvelopeLine(const struct Statement& s);
  bool Orders(const struct Statement& s);
  bool PatternLine(const struct Statement& s);
  bool Row(const std::string& text);
  bool Cell(const std::string& text, itwriter::Entry& entry);
  bool Number(const std::string& text, long low, long high, long& value);
  bool NumberSetting(const Setting& setting, long low, long high, long& value);
  bool Range(const std::string& text, uint8_t& first, uint8_t& last);

  Module& module_;
  ComposeError& error_;
  int line_ = 0;
  int rowsLeft_ = 0;  // rows still to come in the pattern being read
  int nextRow_ = 0;
};

// A comment starts with '#' at the start of a word, so sharp notes such as "C#5" stay.
std::string WithoutComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    const bool wordStart = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
    if (line[i] == '#' && !quoted && wordStart) return line.substr(0, i);
  }
  return line;
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r") == std::string::npos;
}

// Words split at blanks; quotes (removed) keep blanks inside a word, as in name="a b".
// Returns false on an open quote.
bool SplitWords(const std::string& text, std::vector<std::string>& words) {
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return !quoted;
}

bool Parser::Number(const std::string& text, long low, long high, long& value) {
  // Decimal, or hexadecimal after 0x; leading zeros ("08") stay decimal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, hex ? 16 : 10);
  if (text.empty() || *end != '\0') return Fail("'" + text + "' is not a number");
  if (value < low || value > high) {
    return Fail("'" + text + "' is outside " + std::to_string(low) + ".." + std::to_string(high));
  }
  return true;
}

bool Parser::NumberSetting(const Setting& setting, long low, long high, long& value) {
  if (setting.value.empty()) return Fail(setting.key + " needs a value");
  return Number(setting.value, low, high, value);
}

// "A-B" with node or sample indexes.
bool Parser::Range(const std::string& text, uint8_t& first, uint8_t& last) {
  const size_t dash = text.find('-');
  long a = 0, b = 0;
  if (dash == std::string::npos) return Fail("'" + text + "' is not a range A-B");
  if (!Number(text.substr(0, dash), 0, 255, a) || !Number(text.substr(dash + 1), 0, 255, b)) {
    return false;
  }
  if (b < a) return Fail("range '" + text + "' runs backwards");
  first = static_cast<uint8_t>(a);
  last = static_cast<uint8_t>(b);
  return true;
}

bool Parser::Run(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    ++line_;
    const std::string content = WithoutComment(line);
    if (IsBlank(content)) continue;
    if (rowsLeft_ > 0) {
      if (!Row(content)) return false;
      continue;
    }
    if (!Statement(content)) return false;
  }
  if (rowsLeft_ > 0) return Fail("the last pattern misses " + std::to_string(rowsLeft_) + " rows");
  if (module_.orders.empty()) {
    line_ = 0;
    return Fail("no orders");
  }
  for (uint8_t order : module_.orders) {
    if (order < 254 && order >= module_.patterns.size()) {
      line_ = 0;
      return Fail("the orders name pattern " + std::to_string(order) + ", which is not written");
    }
  }
  module_.orders.push_back(255);
  return true;
}

bool Parser::Statement(const std::string& text) {
  std::vector<std::string> words;
  if (!SplitWords(text, words)) return Fail("a quote is not closed");
  struct Statement s;
  for (const std::string& word : words) {
    const size_t equals = word.find('=');
    const bool isSetting = equals != std::string::npos || !s.settings.empty() ||
                           (s.words.size() >= 3 && s.words[0] == "sample");
    if (isSetting && equals != std::string::npos) {
      s.settings.push_back({word.substr(0, equals), word.substr(equals + 1)});
    } else if (isSetting) {
      s.settings.push_back({word, ""});
    } else {
      s.words.push_back(word);
    }
  }
  const std::string& keyword = s.words.empty() ? std::string() : s.words[0];
  if (keyword == "song") return Song(s);
  if (keyword == "channel") return Channel(s);
  if (keyword == "sample") return SampleLine(s);
  if (keyword == "instrument") return InstrumentLine(s);
  if (keyword == "envelope") return EnvelopeLine(s);
  if (keyword == "orders") return Orders(s);
  if (keyword == "pattern") return PatternLine(s);
  return Fail("unknown statement '" + keyword + "'");
}

bool Parser::Song(const struct Statement& s) {
  for (const Setting& setting : s.settings) {
    long value = 0;
    if (setting.key == "name") {
      module_.name = setting.value;
      continue;
    }
    uint8_t* byte = setting.key == "speed"    ? &module_.speed
                    : setting.key == "tempo"  ? &module_.tempo
                    : setting.key == "global" ? &module_.globalVolume
                    : setting.key == "mix"    ? &module_.mixVolume
                                              : nullptr;
    if (byte != nullptr) {
      const long high = setting.key == "global" || setting.key == "mix" ? 128 : 255;
      if (!NumberSetting(setting, setting.key == "tempo" ? 32 : 1, high, value)) return false;
      *byte = static_cast<uint8_t>(value);
    } else if (setting.key == "created" || setting.key == "compatible") {
      if (!NumberSetting(setting, 0x202, 0xFFFF, value)) return false;
      (setting.key == "created" ? module_.createdWith : module_.compatibleWith) =
          static_cast<uint16_t>(value);
    } else {
      return Fail("unknown song setting '" + setting.key + "'");
    }
  }
  return true;
}

bool Parser::Channel(const struct Statement& s) {
  long channel = 0;
  if (s.words.size() != 2 || !Number(s.words[1], 1, 64, channel)) {
    return error_.message.empty() ? Fail("channel needs its number 1..64") : false;
  }
  for (const Setting& setting : s.settings) {
    long value = 0;
    if (setting.key == "pan" || setting.key == "volume") {
      if (!NumberSetting(setting, 0, 64, value)) return false;
      (setting.key == "pan" ? module_.channelPan : module_.channelVolume)[channel - 1] =
          static_cast<uint8_t>(value);
    } else if (setting.key == "off") {
      module_.channelPan[channel - 1] |= 0x80;
    } else {
      return Fail("unknown channel setting '" + setting.key + "'");
    }
  }
  return true;
}

bool Parser::SampleLine(const struct Statement& s) {
  long number = 0;
  if (s.words.size() != 3 ||
      !Number(s.words[1], 1, 99, number) || number != static_cast<long>(module_.samples.size()) + 1) {
    return error_.message.empty() ? Fail("sample needs the next number and a name") : false;
  }
  if (s.settings.empty()) return Fail("sample needs a wave");
  Recipe recipe;
  if (!ParseWave(s.settings[0].key, recipe.wave) || !s.settings[0].value.empty()) {
    return Fail("unknown wave '" + s.settings[0].key + "'");
  }
  Sample sample;
  sample.name = s.words[2];
  bool loop = false, pingPong = false;
  long c5 = 0;
  for (size_t i = 1; i < s.settings.size(); ++i) {
    const Setting& setting = s.settings[i];
    long value = 0;
    struct {
      const char* key;
      int* field;
      long low, high;
    } const numbers[] = {
        {"amplitude", &recipe.amplitude, 1, 127}, {"cycle", &recipe.cycle, 2, 4096},
        {"width", &recipe.width, 1, 99},          {"steps", &recipe.steps, 0, 64},
        {"length", &recipe.length, 1, 1 << 20},   {"seed", &recipe.seed, 1, 0x7FFFFFFF},
        {"from", &recipe.fromHz, 1, 20000},       {"to", &recipe.toHz, 1, 20000},
        {"bend", &recipe.bend, 1, 6},             {"decay", &recipe.decay, 0, 8},
        {"noisedecay", &recipe.noiseDecay, 0, 8}, {"noise", &recipe.noisePercent, 0, 100},
        {"rate", &recipe.rate, 1000, 96000},
    };
    bool known = false;
    for (const auto& n : numbers) {
      if (setting.key != n.key) continue;
      if (!NumberSetting(setting, n.low, n.high, value)) return false;
      *n.field = static_cast<int>(value);
      known = true;
    }
    if (known) continue;
    if (setting.key == "volume" || setting.key == "global") {
      if (!NumberSetting(setting, 0, 64, value)) return false;
      (setting.key == "volume" ? sample.defaultVolume : sample.globalVolume) =
          static_cast<uint8_t>(value);
    } else if (setting.key == "pan") {
      if (!NumberSetting(setting, 0, 64, value)) return false;
      sample.defaultPan = static_cast<uint8_t>(value | 0x80);
    } else if (setting.key == "c5") {
      if (!NumberSetting(setting, 1, 9999999, c5)) return false;
    } else if (setting.key == "loop" && setting.value.empty()) {
      loop = true;
    } else if (setting.key == "pingpong" && setting.value.empty()) {
      pingPong = true;
    } else if (setting.key == "highpass" && setting.value.empty()) {
      recipe.highpass = true;
    } else if (setting.key == "vibrato") {
      long v[4] = {};
      std::istringstream parts(setting.value);
      std::string part;
      for (int k = 0; k < 4; ++k) {
        if (!std::getline(parts, part, ',')) return Fail("vibrato needs speed,depth,rate,type");
        if (!Number(part, 0, k == 3 ? 3 : 255, v[k])) return false;
      }
      sample.vibratoSpeed = static_cast<uint8_t>(v[0]);
      sample.vibratoDepth = static_cast<uint8_t>(v[1]);
      sample.vibratoRate = static_cast<uint8_t>(v[2]);
      sample.vibratoType = static_cast<uint8_t>(v[3]);
    } else {
      return Fail("unknown sample setting '" + setting.key + "'");
    }
  }
  const bool periodic = recipe.wave == Wave::kPulse || recipe.wave == Wave::kTriangle ||
                        recipe.wave == Wave::kSaw;
  if (!periodic && recipe.length == 0) return Fail("this wave needs a length");
  if ((recipe.wave == Wave::kKick || recipe.wave == Wave::kSnare) &&
      (recipe.fromHz == 0 || recipe.toHz == 0)) {
    return Fail("drums need from= and to=");
  }
  sample.data = Synthesise(recipe);
  sample.c5Speed = c5 != 0 ? static_cast<uint32_t>(c5)
                   : periodic ? CycleC5Speed(recipe.cycle)
                              : static_cast<uint32_t>(recipe.rate);
  if (loop) {
    sample.loopFlags = itwriter::kSampleLoop | (pingPong ? itwriter::kSamplePingPongLoop : 0);
    sample.loopEnd = static_cast<uint32_t>(sample.data.size());
  }
  module_.samples.push_back(std::move(sample));
  return true;
}

bool Parser::InstrumentLine(const struct Statement& s) {
  long number = 0;
  if (s.words.size() != 3 || !Number(s.words[1], 1, 99, number) ||
      number != static_cast<long>(module_.instruments.size()) + 1) {
    return error_.message.empty() ? Fail("instrument needs the next number and a name") : false;
  }
  Instrument instrument;
  bool hasSample = false;
  for (const Setting& setting : s.settings) {
    long value = 0;
    if (setting.key == "sample") {
      if (!NumberSetting(setting, 1, static_cast<long>(module_.samples.size()), value)) {
        return false;
      }
      instrument = itwriter::SimpleInstrument(static_cast<uint8_t>(value), s.words[2]);
      hasSample = true;
    } else if (!hasSample) {
      return Fail("sample= comes first");
    } else if (setting.key == "nna" || setting.key == "dca") {
      static const char* const kActions[] = {"cut", "continue", "off", "fade"};
      const int first = setting.key == "dca" ? 1 : 0;  // duplicate actions have no "continue"
      long action = -1;
      for (int a = 0; a < 4; ++a) {
        if (setting.value == kActions[a]) action = a;
      }
      if (action < 0 || (first == 1 && action == 1)) {
        return Fail("unknown action '" + setting.value + "'");
      }
      if (setting.key == "nna") {
        instrument.newNoteAction = static_cast<uint8_t>(action);
      } else {
        instrument.duplicateCheckAction = static_cast<uint8_t>(action == 0 ? 0 : action - 1);
      }
    } else if (setting.key == "dct") {
      static const char* const kChecks[] = {"off", "note", "sample", "instrument"};
      long check = -1;
      for (int c = 0; c < 4; ++c) {
        if (setting.value == kChecks[c]) check = c;
      }
      if (check < 0) return Fail("unknown duplicate check '" + setting.value + "'");
      instrument.duplicateCheckType = static_cast<uint8_t>(check);
    } else if (setting.key == "fadeout") {
      if (!NumberSetting(setting, 0, 256, value)) return false;
      instrument.fadeOut = static_cast<uint16_t>(value);
    } else if (setting.key == "volume") {
      if (!NumberSetting(setting, 0, 128, value)) return false;
      instrument.globalVolume = static_cast<uint8_t>(value);
    } else if (setting.key == "pan") {
      if (!NumberSetting(setting, 0, 64, value)) return false;
      instrument.defaultPan = static_cast<uint8_t>(value);
    } else {
      return Fail("unknown instrument setting '" + setting.key + "'");
    }
  }
  if (!hasSample) return Fail("instrument needs sample=");
  module_.instruments.push_back(std::move(instrument));
  return true;
}

bool Parser::EnvelopeLine(const struct Statement& s) {
  if (module_.instruments.empty()) return Fail("envelope comes after its instrument");
  if (s.words.size() < 3) return Fail("envelope needs a kind and nodes");
  Instrument& instrument = module_.instruments.back();
  const std::string& kind = s.words[1];
  Envelope* envelope = kind == "volume" ? &instrument.volumeEnvelope
                       : kind == "pan"  ? &instrument.panEnvelope
                       : kind == "pitch" ? &instrument.pitchEnvelope
                                         : nullptr;
  if (envelope == nullptr) return Fail("unknown envelope '" + kind + "'");
  *envelope = Envelope{};
  envelope->flags = itwriter::kEnvelopeOn;
  const long low = kind == "volume" ? 0 : -32;
  const long high = kind == "volume" ? 64 : 32;
  for (size_t i = 2; i < s.words.size(); ++i) {
    const std::string& node = s.words[i];
    const size_t colon = node.find(':');
    long tick = 0, value = 0;
    if (colon == std::string::npos) return Fail("node '" + node + "' is not TICK:VALUE");
    if (!Number(node.substr(0, colon), 0, 9999, tick) ||
        !Number(node.substr(colon + 1), low, high, value)) {
      return false;
    }
    if (!envelope->nodes.empty() && tick <= envelope->nodes.back().tick) {
      return Fail("node ticks must rise");
    }
    envelope->nodes.push_back({static_cast<int8_t>(value), static_cast<uint16_t>(tick)});
  }
  if (envelope->nodes.size() > 25) return Fail("an envelope holds at most 25 nodes");
  if (envelope->nodes.front().tick != 0) return Fail("the first node is at tick 0");
  for (const Setting& setting : s.settings) {
    uint8_t first = 0, last = 0;
    if (setting.key != "loop" && setting.key != "sustain") {
      return Fail("unknown envelope setting '" + setting.key + "'");
    }
    if (!Range(setting.value, first, last)) return false;
    if (last >= envelope->nodes.size()) return Fail("the range names a node that is not there");
    if (setting.key == "loop") {
      envelope->flags |= itwriter::kEnvelopeLoop;
      envelope->loopStart = first;
      envelope->loopEnd = last;
    } else {
      envelope->flags |= itwriter::kEnvelopeSustain;
      envelope->sustainStart = first;
      envelope->sustainEnd = last;
    }
  }
  return true;
}

bool Parser::Orders(const struct Statement& s) {
  for (size_t i = 1; i < s.words.size(); ++i) {
    long pattern = 0;
    if (!Number(s.words[i], 0, 199, pattern)) return false;
    module_.orders.push_back(static_cast<uint8_t>(pattern));
  }
  if (!s.settings.empty()) return Fail("orders take pattern numbers only");
  return true;
}

bool Parser::PatternLine(const struct Statement& s) {
  long number = 0, rows = 0;
  if (s.words.size() != 2 || s.settings.size() != 1 || s.settings[0].key != "rows" ||
      !Number(s.words[1], 0, 199, number) ||
      number != static_cast<long>(module_.patterns.size())) {
    return error_.message.empty() ? Fail("pattern needs the next number and rows=") : false;
  }
  if (!NumberSetting(s.settings[0], 1, 200, rows)) return false;
  module_.patterns.emplace_back(static_cast<uint16_t>(rows));
  rowsLeft_ = static_cast<int>(rows);
  nextRow_ = 0;
  return true;
}

// "NN | cell | cell ...": the row number, then one cell per channel from channel 1.
bool Parser::Row(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  std::string part;
  while (std::getline(stream, part, '|')) parts.push_back(part);
  long row = 0;
  std::vector<std::string> number;
  SplitWords(parts[0], number);
  if (number.size() != 1 || !Number(number[0], 0, 199, row)) {
    return error_.message.empty() ? Fail("a row starts with its number") : false;
  }
  if (row != nextRow_) return Fail("row " + std::to_string(nextRow_) + " expected");
  if (parts.size() > 65) return Fail("more than 64 channels");
  for (size_t channel = 1; channel < parts.size(); ++channel) {
    itwriter::Entry entry;
    if (!Cell(parts[channel], entry)) return false;
    if (entry.note >= 0 || entry.instrument > 0 || entry.volume >= 0 || entry.command != 0) {
      module_.patterns.back().Set(static_cast<uint16_t>(row), static_cast<uint8_t>(channel - 1),
                                  entry);
    }
  }
  ++nextRow_;
  --rowsLeft_;
  return true;
}

bool Empty(const std::string& field) { return field.find_first_not_of(".-") == std::string::npos; }

bool Parser::Cell(const std::string& text, itwriter::Entry& entry) {
  std::vector<std::string> fields;
  SplitWords(text, fields);
  if (fields.empty()) return true;
  if (fields.size() != 4) return Fail("a cell is blank or holds note, instrument, volume, command");
  const std::string& note = fields[0];
  if (note == "===") {
    entry.note = itwriter::kNoteOff;
  } else if (note == "^^^") {
    entry.note = itwriter::kNoteCut;
  } else if (!Empty(note)) {
    entry.note = itwriter::NoteNumber(note.c_str());
    if (entry.note < 0) return Fail("'" + note + "' is not a note");
  }
  if (!Empty(fields[1])) {
    long instrument = 0;
    if (!Number(fields[1], 1, 99, instrument)) return false;
    if (instrument > static_cast<long>(module_.instruments.size())) {
      return Fail("instrument " + fields[1] + " is not defined");
    }
    entry.instrument = static_cast<int16_t>(instrument);
  }
  const std::string& volume = fields[2];
  if (!Empty(volume)) {
    long value = 0;
    if (volume.size() != 3 || !Number(volume.substr(1), 0, 64, value)) {
      return error_.message.empty() ? Fail("'" + volume + "' is not a volume column") : false;
    }
    const char kind = volume[0];
    if (kind == 'v') {
      entry.volume = static_cast<int16_t>(value);
    } else if (kind == 'p') {
      entry.volume = static_cast<int16_t>(128 + value);
    } else if (kind >= 'a' && kind <= 'h' && value <= 9) {
      static const int kBase[] = {65, 75, 85, 95, 105, 115, 193, 203};
      entry.volume = static_cast<int16_t>(kBase[kind - 'a'] + value);
    } else {
      return Fail("'" + volume + "' is not a volume column");
    }
  }
  const std::string& command = fields[3];
  if (!Empty(command)) {
    char* end = nullptr;
    const long parameter = std::strtol(command.c_str() + 1, &end, 16);
    if (command.size() != 3 || command[0] < 'A' || command[0] > 'Z' || *end != '\0') {
      return Fail("'" + command + "' is not a command");
    }
    entry.command = itwriter::Command(command[0]);
    entry.parameter = static_cast<uint8_t>(parameter);
  }
  return true;
}

}  // namespace

bool ComposeSong(const std::string& text, itwriter::Module& module, ComposeError& error) {
  module = itwriter::Module{};
  module.mixVolume = 50;
  error = {};
  Parser parser(module, error);
  return parser.Run(text);
}

}  // namespace itcompose
