/*
 * Turns run choices into Key=value text and back through one table, kKeys, whose row i belongs to
 * the key numbered i. A static check enforces that order, so keyName and readLine index the table
 * directly by key. Building walks the table in order and calls each row's write function.
 * readLines only cuts text into known key and value pairs; readLine later applies one pair through
 * that row's read function. Each row maker binds one member pointer at compile time, so each row's
 * functions touch exactly one field.
 */
#include "setup/core/SettingsDocument.h"

#include "platform/core/TextNumber.h"

#include <QStringList>
#include <array>
#include <iterator>

namespace tide::settings {

namespace {

// The number is never cut to width: padded(7, 2) gives "07", and padded(12345, 4) gives "12345".
QString padded(int64_t value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// A radio set written as "0" when member 0 is on, else "1" for member 1, else "2".
template <SetMode Mode>
QString modeText(Mode mode) {
  const int member = memberOfMode(mode);
  // Member 0 writes "0" and member 1 writes "1". Any other result from memberOfMode writes "2".
  return QString::number(member == 0 || member == 1 ? member : 2);
}

// The fields of a "a/b/c" or "a:b:c" value; a missing field counts 0.
std::array<int64_t, 3> fields(const QString& value, QChar separator) {
  const QStringList parts = value.split(separator);
  std::array<int64_t, 3> out{0, 0, 0};
  // Fields past the third are ignored: "10/5" gives {10, 5, 0}, and a field with no leading number
  // gives 0.
  for (qsizetype i = 0; i < 3 && i < parts.size(); ++i) out[size_t(i)] = number(parts[i]);
  return out;
}

// A key of the document: its name, how the choices write its value and how a
// value is read back into them.
struct KeyRow {
  Key key;
  const char* name;
  QString (*write)(const RunChoices&);
  bool (*read)(const QString& value, RunChoices&);
};

template <bool WalkFilters::*Box>
constexpr KeyRow filterRow(Key key, const char* name) {
  // Reading always reports success, because any text is a boolean here. The comma operator stores
  // the value and then yields true.
  return {key, name, [](const RunChoices& c) { return c_bool2str(c.filters.*Box); },
          [](const QString& v, RunChoices& c) { return (c.filters.*Box = c_str2bool(v), true); }};
}

template <bool RunChoices::*Box>
constexpr KeyRow boxRow(Key key, const char* name) {
  return {key, name, [](const RunChoices& c) { return c_bool2str(c.*Box); },
          [](const QString& v, RunChoices& c) { return (c.*Box = c_str2bool(v), true); }};
}

// A number that names no member of the set changes nothing.
template <SetMode Mode, Mode RunChoices::*Set>
constexpr KeyRow modeRow(Key key, const char* name) {
  return {key, name, [](const RunChoices& c) { return modeText(c.*Set); },
          [](const QString& v, RunChoices& c) {
            const std::optional<int> member = radioMember(v);
            // radioMember has already limited the number to 0..2 before modeOfMember sees it.
            // Outside that range the field stays as it was and the row reports false.
            if (member) c.*Set = modeOfMember<Mode>(*member);
            return member.has_value();
          }};
}

template <int64_t NewDateValues::*Offset>
constexpr KeyRow offsetRow(Key key, const char* name) {
  // An offset accepts any text; text without a leading number stores 0.
  return {key, name, [](const RunChoices& c) { return QString::number(c.dates.*Offset); },
          [](const QString& v, RunChoices& c) { return (c.dates.*Offset = number(v), true); }};
}

QString writeDateValue(const RunChoices& c) {
  const DateValue& d = c.dates.d;
  // The year is padded to four digits and the month and day to two: year 987, month 3, day 9
  // writes "0987/03/09".
  return padded(d.year(), 4) + u'/' + padded(d.month(), 2) + u'/' + padded(d.day(), 2);
}

QString writeTimeValue(const RunChoices& c) {
  const DateValue& d = c.dates.d;
  return padded(d.hour(), 2) + u':' + padded(d.minute(), 2) + u':' + padded(d.second(), 2);
}

// The time offset is one signed product; 00:00:00 writes 0 whatever its sign.
QString writeTimeOffset(const RunChoices& c) {
  const DateValue& dd = c.dates.dd;
  const int64_t seconds =
      saturatingAdd(saturatingAdd(saturatingMul(dd.hour(), 3600), saturatingMul(dd.minute(), 60)), dd.second());
  return QString::number(saturatingMul(seconds, c.dates.ddSign));
}

// Every key in the order a document writes them.
constexpr KeyRow kKeys[] = {
    filterRow<&WalkFilters::files>(Key::Files, "Files"),
    filterRow<&WalkFilters::folders>(Key::Folders, "Folders"),
    filterRow<&WalkFilters::aliases>(Key::Aliases, "Aliases"),
    filterRow<&WalkFilters::hidden>(Key::Hidden, "Hidden"),
    filterRow<&WalkFilters::contents>(Key::Contents, "Contents"),
    boxRow<&RunChoices::creationDate>(Key::CreationDate, "CreationDate"),
    boxRow<&RunChoices::modificationDate>(Key::ModificationDate, "ModificationDate"),
    boxRow<&RunChoices::date>(Key::Date, "Date"),
    modeRow<DateMode, &RunChoices::dateMode>(Key::DateMode, "DateMode"),
    {Key::DateValue, "DateValue", writeDateValue,
     [](const QString& v, RunChoices& c) { return takeDateValue(v, c.dates.d); }},
    offsetRow<&NewDateValues::dDay>(Key::DateOffset, "DateOffset"),
    offsetRow<&NewDateValues::dMonth>(Key::MonthOffset, "MonthOffset"),
    offsetRow<&NewDateValues::dYear>(Key::YearOffset, "YearOffset"),
    boxRow<&RunChoices::time>(Key::Time, "Time"),
    modeRow<TimeMode, &RunChoices::timeMode>(Key::TimeMode, "TimeMode"),
    {Key::TimeValue, "TimeValue", writeTimeValue,
     [](const QString& v, RunChoices& c) { return takeTimeValue(v, c.dates.d); }},
    {Key::TimeOffset, "TimeOffset", writeTimeOffset,
     [](const QString& v, RunChoices& c) { return (takeTimeOffset(v, c.dates.dd, c.dates.ddSign), true); }},
    boxRow<&RunChoices::clearList>(Key::ClearList, "ClearList"),
};

// A key's row is the row at its own number.
constexpr bool rowsInKeyOrder() {
  for (size_t i = 0; i < std::size(kKeys); ++i)
    if (size_t(kKeys[i].key) != i) return false;
  // The table must also end exactly at ClearList, so indexing by any Key stays inside it.
  return std::size(kKeys) == size_t(Key::ClearList) + 1;
}
static_assert(rowsInKeyOrder());

}  // namespace

QString c_bool2str(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool c_str2bool(const QString& text) { return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

QString keyName(Key key) { return QString::fromLatin1(kKeys[size_t(key)].name); }

QString buildText(const RunChoices& c, bool forDefault) {
  QStringList lines;
  for (const KeyRow& row : kKeys) {
    // The default document leaves out only the absolute date and time; the offsets are still
    // written.
    if (forDefault && (row.key == Key::DateValue || row.key == Key::TimeValue)) continue;
    lines.append(QString::fromLatin1(row.name) + u'=' + row.write(c));
  }
  // The documents' own line end on every platform, so a file reads the same everywhere.
  return lines.join(QStringLiteral("\r\n"));
}

std::vector<Line> readLines(const QString& text) {
  QString unified = text;
  // CR LF is replaced first, so it becomes one line end instead of two. Only then are the lone CRs
  // turned into LF.
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  unified.replace(u'\r', u'\n');
  std::vector<Line> out;
  for (const QString& raw : unified.split(u'\n')) {
    const qsizetype eq = raw.indexOf(u'=');
    // A line without "=" uses the whole trimmed line as its key, with an empty value, and it still
    // counts if it matches a name.
    const QString key = (eq < 0 ? raw : raw.left(eq)).trimmed();
    QString value;
    if (eq >= 0) {
      const qsizetype second = raw.indexOf(u'=', eq + 1);
      // Only the text between the first and second "=" is kept: "Date = true = x" gives "true".
      value = raw.mid(eq + 1, second < 0 ? -1 : second - eq - 1).trimmed();
    }
    for (const KeyRow& row : kKeys) {
      // Each occurrence of a key gives its own Line, in text order. Unknown keys and blank lines
      // give none.
      if (key.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0) {
        out.push_back({row.key, value});
        break;
      }
    }
  }
  return out;
}

// line.key comes from the table itself through readLines, so the index is always inside kKeys.
bool readLine(const Line& line, RunChoices& choices) { return kKeys[size_t(line.key)].read(line.value, choices); }

int64_t number(const QString& value) { return valInt(value); }

std::optional<int> radioMember(const QString& value) {
  const int64_t n = number(value);
  // "-1" and "3" name no member; "0", "1" and "2" do.
  if (n < 0 || n > 2) return std::nullopt;
  return int(n);
}

bool takeDateValue(const QString& value, DateValue& d) {
  const auto [year, month, day] = fields(value, u'/');
  // Built from all three fields at once, so day 31 never meets a shorter month on the way.
  const DateValue calendar = DateValue::fromFields(year, month, day);
  // A calendar date that cannot exist, such as month 2 day 30, returns false here with d
  // unchanged.
  if (!calendar.isValid()) return false;
  DateValue next = d;
  next.setCalendarDate(calendar);
  // The date is checked again once it is combined with d's time of day.
  if (!next.isValid()) return false;
  d = next;
  return true;
}

bool takeTimeValue(const QString& value, DateValue& d) {
  const auto [hour, minute, second] = fields(value, u':');
  DateValue next = d;
  // All three fields are set on the copy and validity is checked only at the end. A failure leaves
  // d as it was.
  next.setHour(hour);
  next.setMinute(minute);
  next.setSecond(second);
  if (!next.isValid()) return false;
  d = next;
  return true;
}

void takeTimeOffset(const QString& value, DateValue& dd, int64_t& ddSign) {
  const int64_t n = number(value);
  // Zero counts as positive.
  ddSign = n < 0 ? -1 : 1;
  // The remainder first, so the magnitude of the most negative number never overflows.
  int64_t r = n % 86400;
  // Take -90061: the remainder is -3661, which becomes 3661. That sets 01:01:01 with sign -1, and
  // the whole day of 86400 seconds is dropped.
  if (r < 0) r = -r;
  dd.setHour(r / 3600);
  dd.setMinute((r % 3600) / 60);
  dd.setSecond(r % 60);
}

}  // namespace tide::settings
