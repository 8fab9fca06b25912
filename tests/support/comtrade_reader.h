// A reader of COMTRADE pairs written from the layout of the IEEE C37.111
// standard of 1999 (binary data files), as any COMTRADE reader opens them:
// the configuration file's fields line by line, the data file's size from
// the last sample number ("endsamp"), the missing-value markers 0xFFFFFFFF
// (time stamp) and 0x8000 (analogue sample), and values as a x + b. Dates
// and times are split at their separators, so "3/2/2012" reads as well as
// "03/02/2012".
#pragma once
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace comtrade {

// Turns the text of a configuration file and the bytes of its data file into one Recording. read()
// takes the configuration lines strictly in order, and the channel counts and last sample number
// found there fix the size and layout of the data records read next. The helpers in detail split
// lines and convert whole fields, so a field with trailing characters fails. The first problem
// stops the reading and is described in the recording's error text, which a caller must check
// before using the samples. Raw values are stored unscaled, and value() applies the channel's
// factors on request.
struct Analog {
  int index = 0;
  std::string id, phase, component, unit;
  double a = 0, b = 0, skew = 0;
  long min = 0, max = 0;
  double primary = 0, secondary = 0;
  std::string scaling;  // "P" or "S"
};

// The microseconds are the digits after the point taken as a whole number, so they are right only
// when six digits are written.
struct DateTime {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  long microseconds = 0;
};

// With several sampling rates, sample_rate and end_sample keep those of the last rate line.
struct Config {
  std::string station, device;
  int revision = 0;
  int total = 0, analogs = 0, digitals = 0;
  std::vector<Analog> channels;
  double line_frequency = 0;
  int rates = 0;
  double sample_rate = 0;
  uint32_t end_sample = 0;
  DateTime first, trigger;
  std::string format;
  double time_multiplier = 0;
};

struct Sample {
  uint32_t number = 0;
  std::optional<uint32_t> time;             // none: 0xFFFFFFFF
  std::vector<std::optional<int16_t>> raw;  // none: 0x8000
};

// After an error, config and samples still hold whatever was read before it.
struct Recording {
  Config config;
  std::vector<Sample> samples;
  std::string error;  // empty when the pair reads
  // Channel c of sample s as a x + b; none for a missing sample.
  std::optional<double> value(std::size_t s, std::size_t c) const {
    // at() throws for a sample or channel out of range, while a missing sample gives an empty
    // result. With a = 0.5 and b = 1, raw 10 gives 6.
    const auto& r = samples.at(s).raw.at(c);
    if (!r) return std::nullopt;
    return config.channels.at(c).a * *r + config.channels.at(c).b;
  }
};

namespace detail {

// Empty fields are kept, so n separators give n + 1 parts and an empty string gives one empty
// part. The field count checks in read() depend on this.
inline std::vector<std::string> split(const std::string& s, const std::string& separators) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (separators.find(c) != std::string::npos)
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

inline bool number(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  // The conversion must have used the whole string, so "12x" fails. *out is written even then.
  return end == s.c_str() + s.size();
}

inline bool integer(const std::string& s, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtol(s.c_str(), &end, 10);
  return end == s.c_str() + s.size();
}

// "d/m/yyyy,h:m:s.ffffff".
inline bool date_time(const std::string& s, DateTime* t) {
  // "03/02/2012,10:20:30.123456" splits into exactly seven parts, day first.
  const auto parts = split(s, "/,:.");
  if (parts.size() != 7) return false;
  long v[7];
  for (int k = 0; k < 7; ++k)
    if (!integer(parts[static_cast<std::size_t>(k)], &v[k])) return false;
  *t = DateTime{static_cast<int>(v[0]),
                static_cast<int>(v[1]),
                static_cast<int>(v[2]),
                static_cast<int>(v[3]),
                static_cast<int>(v[4]),
                static_cast<int>(v[5]),
                v[6]};
  return t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31 && t->hour < 24 && t->minute < 60 &&
         t->second < 60 && t->microseconds < 1000000;
}

inline uint32_t u32(const uint8_t* p) {
  // Low byte first. Widening each byte before the shift keeps the top one out of the sign bit of
  // an int.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace detail

inline Recording read(const std::string& cfg, const std::vector<uint8_t>& dat) {
  using namespace detail;
  Recording rec;
  Config& c = rec.config;
  // Records the reason and returns a copy of the recording as far as it was read.
  auto fail = [&](const std::string& why) {
    rec.error = why;
    return rec;
  };
  // Lines end with CR LF; the last one may end the file.
  std::vector<std::string> lines;
  std::istringstream in(cfg);
  for (std::string line; std::getline(in, line);) {
    // getline has taken the LF, so only the CR is left to drop. Lines ending in LF alone read as
    // well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::size_t at = 0;
  // The pointer stays valid because `lines` no longer grows after the loop above. Past the end it
  // is null.
  auto next = [&]() -> const std::string* { return at < lines.size() ? &lines[at++] : nullptr; };

  const std::string* l = next();
  if (l == nullptr) return fail("no station line");
  auto f = split(*l, ",");
  long v = 0;
  if (f.size() != 3 || !integer(f[2], &v)) return fail("station line: " + *l);
  c.station = f[0];
  c.device = f[1];
  c.revision = static_cast<int>(v);

  l = next();
  if (l == nullptr) return fail("no channel counts");
  f = split(*l, ",");
  long total = 0, analogs = 0, digitals = 0;
  // A count is its number followed by a letter, as in "6,6A,0D", and the total must equal the sum
  // of the two.
  if (f.size() != 3 || !integer(f[0], &total) || f[1].size() < 2 || f[1].back() != 'A' || f[2].size() < 2 ||
      f[2].back() != 'D' || !integer(f[1].substr(0, f[1].size() - 1), &analogs) ||
      !integer(f[2].substr(0, f[2].size() - 1), &digitals) || total != analogs + digitals)
    return fail("channel counts: " + *l);
  c.total = static_cast<int>(total);
  c.analogs = static_cast<int>(analogs);
  c.digitals = static_cast<int>(digitals);

  for (long k = 1; k <= analogs; ++k) {
    l = next();
    if (l == nullptr) return fail("missing analogue channel");
    f = split(*l, ",");
    Analog a;
    long index = 0;
    // Channels must be numbered from 1 without gaps, each with all 13 fields.
    if (f.size() != 13 || !integer(f[0], &index) || index != k || !number(f[5], &a.a) || !number(f[6], &a.b) ||
        !number(f[7], &a.skew) || !integer(f[8], &a.min) || !integer(f[9], &a.max) || !number(f[10], &a.primary) ||
        !number(f[11], &a.secondary) || (f[12] != "P" && f[12] != "S"))
      return fail("analogue channel: " + *l);
    a.index = static_cast<int>(index);
    a.id = f[1];
    a.phase = f[2];
    a.component = f[3];
    a.unit = f[4];
    a.scaling = f[12];
    c.channels.push_back(a);
  }
  // Status channel lines are not parsed, but they must be consumed so that the line frequency is
  // read from the right line.
  for (long k = 0; k < digitals; ++k)
    if (next() == nullptr) return fail("missing status channel");

  if ((l = next()) == nullptr || !number(*l, &c.line_frequency)) return fail("line frequency");
  if ((l = next()) == nullptr || !integer(*l, &v) || v < 1) return fail("sampling rates");
  c.rates = static_cast<int>(v);
  for (int r = 0; r < c.rates; ++r) {
    l = next();
    if (l == nullptr) return fail("sampling rate");
    f = split(*l, ",");
    long end = 0;
    if (f.size() != 2 || !number(f[0], &c.sample_rate) || !integer(f[1], &end) || end < 0)
      return fail("sampling rate: " + *l);
    c.end_sample = static_cast<uint32_t>(end);
  }
  if ((l = next()) == nullptr || !date_time(*l, &c.first)) return fail("first sample time");
  if ((l = next()) == nullptr || !date_time(*l, &c.trigger)) return fail("trigger time");
  if ((l = next()) == nullptr || (*l != "ASCII" && *l != "BINARY")) return fail("file type");
  c.format = *l;
  if ((l = next()) == nullptr || !number(*l, &c.time_multiplier)) return fail("time multiplier");
  // Checked only after the remaining lines, so an ASCII pair with a sound configuration gets this
  // message.
  if (c.format != "BINARY") return fail("only binary data is read");

  // Sample number and time stamp take 4 bytes each, an analogue value 2, and status bits are
  // packed 16 to a 2-byte word. Six analogue and 17 status channels give 8 + 12 + 4 = 24 bytes.
  const std::size_t record = 8 + 2 * std::size_t(analogs) + 2 * std::size_t((digitals + 15) / 16);
  // The size must match exactly, which keeps every read in the loop below inside the data.
  if (dat.size() != record * c.end_sample) return fail("data file size");
  for (uint32_t s = 0; s < c.end_sample; ++s) {
    const uint8_t* p = dat.data() + record * s;
    Sample sample;
    sample.number = u32(p);
    // Sample numbers start at 1 and rise by one with each record.
    if (sample.number != s + 1) return fail("sample numbers");
    if (u32(p + 4) != 0xFFFFFFFFu) sample.time = u32(p + 4);
    for (long k = 0; k < analogs; ++k) {
      const auto raw = static_cast<uint16_t>(p[8 + 2 * k] | p[9 + 2 * k] << 8);
      // Compared while unsigned, since after the cast the marker would pass for the ordinary value
      // -32768.
      if (raw == 0x8000)
        sample.raw.push_back(std::nullopt);
      else
        sample.raw.push_back(static_cast<int16_t>(raw));
    }
    rec.samples.push_back(sample);
  }
  return rec;
}

}  // namespace comtrade
