// Song text parsing: one statement per line, patterns as blocks of row lines.
#include "tools/itcompose/song_text.h"

#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <vector>

#include "tools/itcompose/synth.h"

namespace itcompose {
namespace {

using itwriter::Envelope;
using itwriter::Instrument;
using itwriter::Module;
using itwriter::Sample;

// One word of a statement, cut by SplitLine at its first '='. An empty value is all that marks a
// flag, so "loop" and "loop=" give the same Setting.
struct Setting {
  std::string key;
  std::string value;  // "" for a bare flag
};

// A statement line: its leading positional words (keyword first), then settings.
struct Line {
  std::vector<std::string> words;
  // Kept in the order written; ParseInstrument relies on that when it asks for sample= in first
  // place.
  std::vector<Setting> settings;
};

// ---------------------------------------------------------------------------------------------
// Words

// A comment starts with '#' at the start of a word, so sharp notes such as "C#5" stay.
std::string WithoutComment(const std::string& line) {
  // Quotes are followed from the start of the line, so the '#' in name="take #2" stays although a
  // blank comes before it.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    const bool wordStart = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
    if (line[i] == '#' && !quoted && wordStart) return line.substr(0, i);
  }
  return line;
}

bool IsBlank(const std::string& text) {
  // The '\r' counts as blank because Run cuts lines at '\n' only: an empty line of a CRLF text
  // arrives here as "\r".
  return text.find_first_not_of(" \t\r") == std::string::npos;
}

// Words split at blanks; quotes (removed) keep blanks inside a word, as in name="a b".
// Returns false on an open quote.
bool SplitWords(const std::string& text, std::vector<std::string>& words) {
  std::string word;
  // inWord is kept apart from word.empty() so that "" still yields a word: sample 1 "" with a wave
  // after it has its four positional words, the name being empty.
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

// How many leading words of a statement are positional; bare words after them are flags.
size_t PositionalWords(const std::string& keyword) {
  // The counts include the keyword. In a sample line with a number, a name, a wave and then loop,
  // the first four words are positional and loop becomes a flag.
  if (keyword == "song") return 1;
  if (keyword == "channel" || keyword == "pattern") return 2;
  if (keyword == "instrument") return 3;
  if (keyword == "sample") return 4;  // sample N "name" WAVE
  return std::numeric_limits<size_t>::max();  // envelope nodes, order entries
}

// The first setting ends the positional part even when fewer words than allowed have come; bare
// words after it are flags. A statement with a word missing therefore shows up as a wrong
// words.size(), which the Parse methods test before they index.
Line SplitLine(const std::vector<std::string>& words) {
  Line line;
  const size_t positional = words.empty() ? 0 : PositionalWords(words[0]);
  for (const std::string& word : words) {
    const size_t equals = word.find('=');
    if (equals != std::string::npos) {
      line.settings.push_back({word.substr(0, equals), word.substr(equals + 1)});
    } else if (line.settings.empty() && line.words.size() < positional) {
      line.words.push_back(word);
    } else {
      line.settings.push_back({word, ""});
    }
  }
  return line;
}

// True for a field of dots and dashes of whatever length, such as "..." or "--", and for an empty
// one. ParseCell uses it for all four fields, so "nothing here" is written alike in each.
bool IsEmptyField(const std::string& field) {
  return field.find_first_not_of(".-") == std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// Parser

class Parser {
 public:
  // Keeps references only: module and error must outlive the parser. The line and row counters
  // start at zero here and Run does not reset them, so a parser serves one text.
  Parser(Module& module, ComposeError& error) : module_(module), error_(error) {}
  bool Run(const std::string& text);

 private:
  // Returns false so that callers can write "return Fail(...)". Each call replaces the error
  // before it; ParseSample uses this to put a clearer message over the one from NextNumber.
  bool Fail(const std::string& message) {
    error_ = {line_, message};
    return false;
  }
  bool Number(const std::string& text, long low, long high, long& value);
  bool NumberSetting(const Setting& setting, long low, long high, long& value);
  bool NodeRange(const std::string& text, uint8_t& first, uint8_t& last);
  bool NextNumber(const Line& line, size_t count, const char* what, size_t expected);
  bool CheckOrders();

  bool ParseStatement(const std::string& text);
  bool ParseSong(const Line& line);
  bool ParseChannel(const Line& line);
  bool ParseSample(const Line& line);
  bool ParseSampleSetting(const Setting& setting, Recipe& recipe, Sample& sample, long& c5,
                          bool& loop, bool& pingPong);
  bool ParseInstrument(const Line& line);
  bool ParseInstrumentSetting(const Setting& setting, Instrument& instrument);
  bool ParseEnvelope(const Line& line);
  bool ParseOrders(const Line& line);
  bool ParsePattern(const Line& line);
  bool ParseRow(const std::string& text);
  bool ParseCell(const std::string& text, itwriter::Entry& entry);
  bool ParseVolumeColumn(const std::string& field, int16_t& volume);

  Module& module_;
  ComposeError& error_;
  // Counted from 1 while lines are read; set back to 0 for errors that belong to the song as a
  // whole.
  int line_ = 0;
  int rowsLeft_ = 0;  // rows still to come in the pattern being read
  // The number the next row line must carry, from 0 in each pattern.
  int nextRow_ = 0;
};

bool Parser::Number(const std::string& text, long low, long high, long& value) {
  // Decimal, or hexadecimal after 0x; leading zeros ("08") stay decimal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  // A value too big for long comes back from strtol as the largest or smallest long, which the
  // range test below then turns down. value is written even when the call fails, so callers use it
  // only after true.
  value = std::strtol(text.c_str(), &end, hex ? 16 : 10);
  // The empty text needs its own test: strtol stops at once on the terminator, and "" would pass
  // as 0. Anything left after the digits, as in "12x", fails through *end.
  if (text.empty() || *end != '\0') return Fail("'" + text + "' is not a number");
  if (value < low || value > high) {
    return Fail("'" + text + "' is outside " + std::to_string(low) + ".." + std::to_string(high));
  }
  return true;
}

bool Parser::NumberSetting(const Setting& setting, long low, long high, long& value) {
  // Catches a number setting written as a bare flag, so the message names the key instead of
  // quoting an empty text.
  if (setting.value.empty()) return Fail(setting.key + " needs a value");
  return Number(setting.value, low, high, value);
}

// "A-B" with node numbers.
bool Parser::NodeRange(const std::string& text, uint8_t& first, uint8_t& last) {
  const size_t dash = text.find('-');
  long a = 0, b = 0;
  if (dash == std::string::npos) return Fail("'" + text + "' is not a range A-B");
  // 24 is the index of the last node, as ParseEnvelope takes at most 25. Whether the nodes are
  // really there is checked by ParseEnvelope. "3-" fails in Number, which gets an empty text;
  // "3-3" is a valid range of one node.
  if (!Number(text.substr(0, dash), 0, 24, a) || !Number(text.substr(dash + 1), 0, 24, b)) {
    return false;
  }
  if (b < a) return Fail("range '" + text + "' runs backwards");
  first = static_cast<uint8_t>(a);
  last = static_cast<uint8_t>(b);
  return true;
}

// Samples, instruments and patterns are numbered in the order they are written.
bool Parser::NextNumber(const Line& line, size_t count, const char* what, size_t expected) {
  // The written number only confirms the position: expected is size() + 1 for samples and
  // instruments, size() for patterns, which count from 0. Since the two must agree, other
  // statements can use these numbers directly as places in the module's lists. A new entry in the
  // middle means renumbering those after it.
  long number = 0;
  if (line.words.size() != count) return Fail(std::string(what) + " needs the next number");
  if (!Number(line.words[1], 0, 199, number)) return false;
  if (number != static_cast<long>(expected)) {
    return Fail(std::string(what) + " needs the next number, " + std::to_string(expected));
  }
  return true;
}

bool Parser::Run(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    ++line_;
    const std::string content = WithoutComment(line);
    if (IsBlank(content)) continue;
    // rowsLeft_ decides how a line is read: ParsePattern sets it, ParseRow counts it down, and at
    // 0 lines are statements again. Blank and comment lines may stand between rows; they are
    // skipped before this but still counted in line_.
    const bool ok = rowsLeft_ > 0 ? ParseRow(content) : ParseStatement(content);
    if (!ok) return false;
  }
  if (rowsLeft_ > 0) return Fail("the last pattern misses " + std::to_string(rowsLeft_) + " rows");
  line_ = 0;
  // Orders can be checked only now, because an orders line may come before the patterns it names.
  if (!CheckOrders()) return false;
  // 255 ends the order list in the Impulse Tracker format. It is added after the check, which
  // would otherwise take it for a pattern that is not written.
  module_.orders.push_back(255);
  return true;
}

bool Parser::CheckOrders() {
  if (module_.orders.empty()) return Fail("no orders");
  for (uint8_t order : module_.orders) {
    if (order >= module_.patterns.size()) {
      return Fail("the orders name pattern " + std::to_string(order) + ", which is not written");
    }
  }
  return true;
}

bool Parser::ParseStatement(const std::string& text) {
  std::vector<std::string> words;
  if (!SplitWords(text, words)) return Fail("a quote is not closed");
  const Line line = SplitLine(words);
  // words is empty when the line's first word holds an '=', as in "speed=6" without song before
  // it; the line then ends as an unknown statement.
  const std::string keyword = line.words.empty() ? "" : line.words[0];
  if (keyword == "song") return ParseSong(line);
  if (keyword == "channel") return ParseChannel(line);
  if (keyword == "sample") return ParseSample(line);
  if (keyword == "instrument") return ParseInstrument(line);
  if (keyword == "envelope") return ParseEnvelope(line);
  if (keyword == "orders") return ParseOrders(line);
  if (keyword == "pattern") return ParsePattern(line);
  return Fail("unknown statement '" + keyword + "'");
}

// ---------------------------------------------------------------------------------------------
// Song and channels

bool Parser::ParseSong(const Line& line) {
  // Only the keyword is positional here, so a stray word becomes a flag and is refused as an
  // unknown setting. Fields that are not named keep their values, so the settings may be spread
  // over several song lines.
  for (const Setting& setting : line.settings) {
    long value = 0;
    const std::string& key = setting.key;
    if (key == "name") {
      module_.name = setting.value;
    } else if (key == "speed" || key == "tempo" || key == "global" || key == "mix") {
      const bool volume = key == "global" || key == "mix";
      // The ranges come out as speed 1..255, tempo 32..255, global and mix 0..128, so each value
      // fits the uint8_t it is cast to below.
      if (!NumberSetting(setting, key == "tempo" ? 32 : volume ? 0 : 1, volume ? 128 : 255,
                         value)) {
        return false;
      }
      uint8_t& field = key == "speed"   ? module_.speed
                       : key == "tempo" ? module_.tempo
                       : key == "global" ? module_.globalVolume
                                         : module_.mixVolume;
      field = static_cast<uint8_t>(value);
    } else if (key == "created" || key == "compatible") {
      // Number accepts the 0x form, so 0x214 may be written as such; the same value in decimal is
      // 532.
      if (!NumberSetting(setting, 0x202, 0xFFFF, value)) return false;
      (key == "created" ? module_.createdWith : module_.compatibleWith) =
          static_cast<uint16_t>(value);
    } else {
      return Fail("unknown song setting '" + key + "'");
    }
  }
  return true;
}

bool Parser::ParseChannel(const Line& line) {
  long channel = 0;
  if (line.words.size() != 2) return Fail("channel needs its number 1..64");
  // Channels are written from 1 and stored from 0, hence the channel - 1 below; the range keeps
  // that index within 0..63.
  if (!Number(line.words[1], 1, 64, channel)) return false;
  for (const Setting& setting : line.settings) {
    long value = 0;
    if (setting.key == "pan" || setting.key == "volume") {
      if (!NumberSetting(setting, 0, 64, value)) return false;
      (setting.key == "pan" ? module_.channelPan : module_.channelVolume)[channel - 1] =
          static_cast<uint8_t>(value);
    } else if (setting.key == "off" && setting.value.empty()) {
      // The bit joins the pan already stored: 32 becomes 0xA0. A pan= writes the whole byte, so
      // off goes after it on the line.
      module_.channelPan[channel - 1] |= 0x80;
    } else {
      return Fail("unknown channel setting '" + setting.key + "'");
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Samples

bool Parser::ParseSampleSetting(const Setting& setting, Recipe& recipe, Sample& sample, long& c5,
                                bool& loop, bool& pingPong) {
  // A row of the table below: a setting whose number goes unchanged into an int of the recipe,
  // with both limits included. Another setting of that kind needs only a row; those that go
  // elsewhere or alter the value are handled after the loop.
  struct Field {
    const char* key;
    int* field;
    long low, high;
  };
  // length, from and to begin at 1, so that no setting can produce the 0 by which ParseSample
  // recognises a missing one. Every upper limit fits an int, which the cast below depends on.
  const Field fields[] = {
      {"amplitude", &recipe.amplitude, 1, 127}, {"cycle", &recipe.cycle, 2, 4096},
      {"width", &recipe.width, 1, 99},          {"steps", &recipe.steps, 0, 64},
      {"length", &recipe.length, 1, 1 << 20},   {"seed", &recipe.seed, 1, 0x7FFFFFFF},
      {"from", &recipe.fromHz, 1, 20000},       {"to", &recipe.toHz, 1, 20000},
      {"bend", &recipe.bend, 1, 6},             {"decay", &recipe.decay, 0, 8},
      {"noisedecay", &recipe.noiseDecay, 0, 8}, {"noise", &recipe.noisePercent, 0, 100},
      {"rate", &recipe.rate, 1000, 96000},
  };
  long value = 0;
  for (const Field& f : fields) {
    if (setting.key != f.key) continue;
    if (!NumberSetting(setting, f.low, f.high, value)) return false;
    *f.field = static_cast<int>(value);
    return true;
  }
  // Flags match only without a value: "loop=1" falls through to the unknown setting error.
  const bool flag = setting.value.empty();
  if (setting.key == "volume" || setting.key == "global") {
    if (!NumberSetting(setting, 0, 64, value)) return false;
    (setting.key == "volume" ? sample.defaultVolume : sample.globalVolume) =
        static_cast<uint8_t>(value);
  } else if (setting.key == "pan") {
    if (!NumberSetting(setting, 0, 64, value)) return false;
    // In the Impulse Tracker format bit 7 of a sample's pan says that the pan is to be used, so
    // pan=32 is stored as 0xA0.
    sample.defaultPan = static_cast<uint8_t>(value | 0x80);
  } else if (setting.key == "c5") {
    // The range starts at 1, leaving 0 to mean "not given". ParseSample chooses the fallback once
    // the whole line is read, as cycle= or rate= may still follow.
    return NumberSetting(setting, 1, 9999999, c5);
  } else if (setting.key == "loop" && flag) {
    // Only noted here: the loop's end is the length of the data, which does not exist until
    // ParseSample has synthesised it.
    loop = true;
  } else if (setting.key == "pingpong" && flag) {
    pingPong = true;
  } else if (setting.key == "highpass" && flag) {
    recipe.highpass = true;
  } else if (setting.key == "vibrato") {
    long v[4] = {};
    std::istringstream parts(setting.value);
    std::string part;
    for (int k = 0; k < 4; ++k) {
      // A list that is too short, such as "20,8", fails here on the third pass; an empty part, as
      // in "20,,0,1", gets as far as Number and fails there. The last part, the type, is limited
      // to 0..3.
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
  return true;
}

bool Parser::ParseSample(const Line& line) {
  if (!NextNumber(line, 4, "sample", module_.samples.size() + 1)) {
    // With three words the wave is what is missing, so that message replaces NextNumber's general
    // one; in other cases NextNumber's own message stands.
    return line.words.size() == 3 ? Fail("sample needs a wave") : false;
  }
  Recipe recipe;
  if (!ParseWave(line.words[3], recipe.wave)) return Fail("unknown wave '" + line.words[3] + "'");
  Sample sample;
  sample.name = line.words[2];
  bool loop = false, pingPong = false;
  long c5 = 0;
  for (const Setting& setting : line.settings) {
    if (!ParseSampleSetting(setting, recipe, sample, c5, loop, pingPong)) return false;
  }
  // Pulse, triangle and saw may leave out length=, and their default c5Speed comes from the cycle.
  // The other waves must state a length and take their rate as c5Speed.
  const bool periodic = recipe.wave == Wave::kPulse || recipe.wave == Wave::kTriangle ||
                        recipe.wave == Wave::kSaw;
  const bool drum = recipe.wave == Wave::kKick || recipe.wave == Wave::kSnare;
  if (!periodic && recipe.length == 0) return Fail("this wave needs a length");
  if (drum && (recipe.fromHz == 0 || recipe.toHz == 0)) return Fail("drums need from= and to=");
  // Comes after the loop over the settings because any of them may still change the recipe.
  sample.data = Synthesise(recipe);
  // An explicit c5= wins. Without it, a kick with rate=22050 gets 22050, while a saw gets what
  // CycleC5Speed makes of its cycle.
  sample.c5Speed = c5 != 0    ? static_cast<uint32_t>(c5)
                   : periodic ? CycleC5Speed(recipe.cycle)
                              : static_cast<uint32_t>(recipe.rate);
  // The loop ends at the end of the data; loopEnd is one past the last value, as the format counts
  // it. pingpong alone does nothing: it only changes the kind of loop.
  if (loop) {
    sample.loopFlags = itwriter::kSampleLoop | (pingPong ? itwriter::kSamplePingPongLoop : 0);
    sample.loopEnd = static_cast<uint32_t>(sample.data.size());
  }
  module_.samples.push_back(std::move(sample));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Instruments and envelopes

// Index of word in a list of names, -1 when absent.
int IndexOf(const std::string& word, std::initializer_list<const char*> names) {
  int index = 0;
  for (const char* name : names) {
    if (word == name) return index;
    ++index;
  }
  return -1;
}

bool Parser::ParseInstrumentSetting(const Setting& setting, Instrument& instrument) {
  long value = 0;
  const std::string& key = setting.key;
  if (key == "nna") {
    // The place in the list is the number stored in the module: cut 0, continue 1, off 2, fade 3.
    // The order of the names must therefore stay as it is, here and in the two lists below.
    const int action = IndexOf(setting.value, {"cut", "continue", "off", "fade"});
    if (action < 0) return Fail("unknown new-note action '" + setting.value + "'");
    instrument.newNoteAction = static_cast<uint8_t>(action);
  } else if (key == "dca") {
    // This list has no "continue", so the numbers differ from those of nna: fade is 2 here and 3
    // there.
    const int action = IndexOf(setting.value, {"cut", "off", "fade"});
    if (action < 0) return Fail("unknown duplicate action '" + setting.value + "'");
    instrument.duplicateCheckAction = static_cast<uint8_t>(action);
  } else if (key == "dct") {
    const int check = IndexOf(setting.value, {"off", "note", "sample", "instrument"});
    if (check < 0) return Fail("unknown duplicate check '" + setting.value + "'");
    instrument.duplicateCheckType = static_cast<uint8_t>(check);
  } else if (key == "fadeout") {
    if (!NumberSetting(setting, 0, 256, value)) return false;
    instrument.fadeOut = static_cast<uint16_t>(value);
  } else if (key == "volume") {
    if (!NumberSetting(setting, 0, 128, value)) return false;
    instrument.globalVolume = static_cast<uint8_t>(value);
  } else if (key == "pan") {
    if (!NumberSetting(setting, 0, 64, value)) return false;
    // Stored without the 0x80 that a sample's pan gets: in an instrument the format gives bit 7
    // the opposite sense, that the pan is not used.
    instrument.defaultPan = static_cast<uint8_t>(value);
  } else {
    return Fail("unknown instrument setting '" + key + "'");
  }
  return true;
}

bool Parser::ParseInstrument(const Line& line) {
  if (!NextNumber(line, 3, "instrument", module_.instruments.size() + 1)) return false;
  long sample = 0;
  // sample= has to come first because SimpleInstrument builds the instrument from it and the
  // settings after it then amend the result.
  if (line.settings.empty() || line.settings[0].key != "sample") {
    return Fail("instrument needs sample= first");
  }
  // The upper limit is the number of samples read so far, so a sample must be written above the
  // instruments that use it. With no samples the range is 1..0 and every number is refused.
  if (!NumberSetting(line.settings[0], 1, static_cast<long>(module_.samples.size()), sample)) {
    return false;
  }
  Instrument instrument = itwriter::SimpleInstrument(static_cast<uint8_t>(sample), line.words[2]);
  // Starts at 1, past the sample= already used; a second sample= is refused as an unknown
  // instrument setting.
  for (size_t i = 1; i < line.settings.size(); ++i) {
    if (!ParseInstrumentSetting(line.settings[i], instrument)) return false;
  }
  module_.instruments.push_back(std::move(instrument));
  return true;
}

bool Parser::ParseEnvelope(const Line& line) {
  if (module_.instruments.empty()) return Fail("envelope comes after its instrument");
  // Three words are the keyword, the kind and one node. This guarantees a node for the front()
  // further down.
  if (line.words.size() < 3) return Fail("envelope needs a kind and nodes");
  // An envelope belongs to the instrument written last, so its line must come before the next
  // instrument.
  Instrument& instrument = module_.instruments.back();
  const std::string& kind = line.words[1];
  Envelope* envelope = kind == "volume"  ? &instrument.volumeEnvelope
                       : kind == "pan"   ? &instrument.panEnvelope
                       : kind == "pitch" ? &instrument.pitchEnvelope
                                         : nullptr;
  if (envelope == nullptr) return Fail("unknown envelope '" + kind + "'");
  *envelope = Envelope{};
  // The envelope has just been emptied, so a second line of the same kind replaces the first
  // instead of adding nodes to it.
  envelope->flags = itwriter::kEnvelopeOn;
  // Volume nodes run 0..64, pan and pitch nodes -32..32; both ranges fit the int8_t of a node.
  const long low = kind == "volume" ? 0 : -32;
  const long high = kind == "volume" ? 64 : 32;
  for (size_t i = 2; i < line.words.size(); ++i) {
    const std::string& node = line.words[i];
    const size_t colon = node.find(':');
    long tick = 0, value = 0;
    if (colon == std::string::npos) return Fail("node '" + node + "' is not TICK:VALUE");
    if (!Number(node.substr(0, colon), 0, 9999, tick) ||
        !Number(node.substr(colon + 1), low, high, value)) {
      return false;
    }
    // Ticks must rise strictly; two nodes on the same tick are refused too.
    if (!envelope->nodes.empty() && tick <= envelope->nodes.back().tick) {
      return Fail("node ticks must rise");
    }
    // A node holds its value first and its tick second, the reverse of the text: "10:64" becomes
    // {64, 10}.
    envelope->nodes.push_back({static_cast<int8_t>(value), static_cast<uint16_t>(tick)});
  }
  if (envelope->nodes.size() > 25) return Fail("an envelope holds at most 25 nodes");
  if (envelope->nodes.front().tick != 0) return Fail("the first node is at tick 0");
  for (const Setting& setting : line.settings) {
    uint8_t first = 0, last = 0;
    if (setting.key != "loop" && setting.key != "sustain") {
      return Fail("unknown envelope setting '" + setting.key + "'");
    }
    if (!NodeRange(setting.value, first, last)) return false;
    // Testing last is enough, as NodeRange has already refused a range whose first node is above
    // it.
    if (last >= envelope->nodes.size()) return Fail("the range names a node that is not there");
    const bool loop = setting.key == "loop";
    // Added to the flags, so one envelope can have both a loop and a sustain range.
    envelope->flags |= loop ? itwriter::kEnvelopeLoop : itwriter::kEnvelopeSustain;
    (loop ? envelope->loopStart : envelope->sustainStart) = first;
    (loop ? envelope->loopEnd : envelope->sustainEnd) = last;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Orders and patterns

bool Parser::ParseOrders(const Line& line) {
  // Every word of an orders line without an '=' is positional, so a setting here means that an '='
  // was written.
  if (!line.settings.empty()) return Fail("orders take pattern numbers only");
  for (size_t i = 1; i < line.words.size(); ++i) {
    long pattern = 0;
    if (!Number(line.words[i], 0, 199, pattern)) return false;
    // Appends, so a long list may be spread over several orders lines. The limit of 199 keeps the
    // format's markers 254 and 255 out of the text's reach.
    module_.orders.push_back(static_cast<uint8_t>(pattern));
  }
  return true;
}

bool Parser::ParsePattern(const Line& line) {
  if (!NextNumber(line, 2, "pattern", module_.patterns.size())) return false;
  long rows = 0;
  if (line.settings.size() != 1 || line.settings[0].key != "rows") {
    return Fail("pattern needs rows=");
  }
  if (!NumberSetting(line.settings[0], 1, 200, rows)) return false;
  // The pattern joins the module before its rows are read; ParseRow fills it through
  // patterns.back().
  module_.patterns.emplace_back(static_cast<uint16_t>(rows));
  // From the next line on, Run hands the text to ParseRow until this many rows have been read.
  rowsLeft_ = static_cast<int>(rows);
  nextRow_ = 0;
  return true;
}

// "NN | cell | cell ...": the row number, then one cell per channel from channel 1.
bool Parser::ParseRow(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  std::string part;
  while (std::getline(stream, part, '|')) parts.push_back(part);
  std::vector<std::string> number;
  SplitWords(parts[0], number);
  long row = 0;
  if (number.size() != 1) return Fail("a row starts with its number");
  if (!Number(number[0], 0, 199, row)) return false;
  // Rows must come in order and without gaps, so a row left out or written twice is reported at
  // its own line.
  if (row != nextRow_) return Fail("row " + std::to_string(nextRow_) + " expected");
  // 65 parts are the row number and 64 cells.
  if (parts.size() > 65) return Fail("more than 64 channels");
  for (size_t channel = 1; channel < parts.size(); ++channel) {
    itwriter::Entry entry;
    if (!ParseCell(parts[channel], entry)) return false;
    // Stores only cells that hold something. Note 0 and volume 0 are real values, so those two
    // count as absent when negative, while instrument and command are absent at 0.
    if (entry.note >= 0 || entry.instrument > 0 || entry.volume >= 0 || entry.command != 0) {
      module_.patterns.back().Set(static_cast<uint16_t>(row), static_cast<uint8_t>(channel - 1),
                                  entry);
    }
  }
  ++nextRow_;
  // Reaching 0 ends the pattern, and Run reads the next line as a statement.
  --rowsLeft_;
  return true;
}

bool Parser::ParseVolumeColumn(const std::string& field, int16_t& volume) {
  long value = 0;
  const char kind = field.empty() ? ' ' : field[0];
  // One letter and exactly two decimal digits: "v5" is refused and must be written "v05". The size
  // is tested first, so field[1] and field[2] exist when they are read.
  const bool digits = field.size() == 3 && std::isdigit(static_cast<unsigned char>(field[1])) &&
                      std::isdigit(static_cast<unsigned char>(field[2]));
  if (!digits) return Fail("'" + field + "' is not a volume column");
  value = (field[1] - '0') * 10 + (field[2] - '0');
  // v00..v64 become 0..64 and p00..p64 become 128..192: "p32" gives 160.
  if ((kind == 'v' || kind == 'p') && value <= 64) {
    volume = static_cast<int16_t>(kind == 'v' ? value : 128 + value);
    return true;
  }
  if (kind >= 'a' && kind <= 'h' && value <= 9) {
    // Each letter owns ten values, so "c07" gives 85 + 7 = 92. Letters a to f fill 65..124; g and
    // h continue at 193, above the pan values, so "g03" gives 196.
    static const int kBase[] = {65, 75, 85, 95, 105, 115, 193, 203};  // a b c d e f g h
    volume = static_cast<int16_t>(kBase[kind - 'a'] + value);
    return true;
  }
  return Fail("'" + field + "' is not a volume column");
}

bool Parser::ParseCell(const std::string& text, itwriter::Entry& entry) {
  std::vector<std::string> fields;
  SplitWords(text, fields);
  // A blank cell leaves entry as it was constructed, and ParseRow then stores nothing for it.
  if (fields.empty()) return true;
  // Fields are told apart by position alone, so an unused one still needs its dots: "... .. ...
  // D0F" is a command without a note.
  if (fields.size() != 4) return Fail("a cell is blank or holds note, instrument, volume, command");
  const std::string& note = fields[0];
  if (note == "===") {
    entry.note = itwriter::kNoteOff;
  } else if (note == "^^^") {
    entry.note = itwriter::kNoteCut;
  } else if (!IsEmptyField(note)) {
    entry.note = itwriter::NoteNumber(note.c_str());
    if (entry.note < 0) return Fail("'" + note + "' is not a note");
  }
  if (!IsEmptyField(fields[1])) {
    long instrument = 0;
    if (!Number(fields[1], 1, 99, instrument)) return false;
    // Counts the instruments read so far: they must be written above the patterns that play them.
    if (instrument > static_cast<long>(module_.instruments.size())) {
      return Fail("instrument " + fields[1] + " is not defined");
    }
    entry.instrument = static_cast<int16_t>(instrument);
  }
  if (!IsEmptyField(fields[2]) && !ParseVolumeColumn(fields[2], entry.volume)) return false;
  const std::string& command = fields[3];
  if (!IsEmptyField(command)) {
    // A capital letter and two hexadecimal digits: "D0F" is command D with parameter 15. Unlike
    // the volume column, the digits here are not decimal.
    const bool hex = command.size() == 3 && std::isxdigit(static_cast<unsigned char>(command[1])) &&
                     std::isxdigit(static_cast<unsigned char>(command[2]));
    if (!hex || command[0] < 'A' || command[0] > 'Z') {
      return Fail("'" + command + "' is not a command");
    }
    entry.command = itwriter::Command(command[0]);
    entry.parameter = static_cast<uint8_t>(std::strtol(command.c_str() + 1, nullptr, 16));
  }
  return true;
}

}  // namespace

bool ComposeSong(const std::string& text, itwriter::Module& module, ComposeError& error) {
  // Both results start afresh, so nothing of an earlier song remains. When parsing fails, module
  // holds whatever was read up to the error and is not a finished song: the closing 255 of its
  // orders is missing.
  module = itwriter::Module{};
  // Set before parsing, so that mix= in a song line can replace it.
  module.mixVolume = 50;  // what the show plays at
  error = {};
  Parser parser(module, error);
  return parser.Run(text);
}

}  // namespace itcompose
