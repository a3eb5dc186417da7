#include "setup/core/SettingsDocument.h"

#include "platform/core/TextNumber.h"

#include <QStringList>
#include <array>

namespace tide::settings {

namespace {

constexpr std::array<const char*, 18> kKeys = {
    "Files",    "Folders",   "Aliases",    "Hidden",     "Contents",    "CreationDate", "ModificationDate",
    "Date",     "DateMode",  "DateValue",  "DateOffset", "MonthOffset", "YearOffset",   "Time",
    "TimeMode", "TimeValue", "TimeOffset", "ClearList",
};

QString padded(int64_t value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// A radio set written as "0" when member 0 is on, else "1" for member 1, else "2".
QString modeText(int64_t member) { return QString::number(member == 0 || member == 1 ? member : int64_t{2}); }

// The fields of a "a/b/c" or "a:b:c" value; a missing field counts 0.
std::array<int64_t, 3> fields(const QString& value, QChar separator) {
  const QStringList parts = value.split(separator);
  std::array<int64_t, 3> out{0, 0, 0};
  for (qsizetype i = 0; i < 3 && i < parts.size(); ++i) out[size_t(i)] = number(parts[i]);
  return out;
}

}  // namespace

QString c_bool2str(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool c_str2bool(const QString& text) { return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

QString keyName(Key key) { return QString::fromLatin1(kKeys[size_t(key)]); }

QString buildText(const RunChoices& c, bool forDefault) {
  // The time offset is one signed product; 00:00:00 writes 0 whatever its sign.
  const int64_t offsetSeconds = saturatingMul(
      saturatingAdd(saturatingAdd(saturatingMul(c.dates.dd.hour(), 3600), saturatingMul(c.dates.dd.minute(), 60)),
                    c.dates.dd.second()),
      c.dates.ddSign);
  const std::array<QString, 18> values = {
      c_bool2str(c.filters.files),
      c_bool2str(c.filters.folders),
      c_bool2str(c.filters.aliases),
      c_bool2str(c.filters.hidden),
      c_bool2str(c.filters.contents),
      c_bool2str(c.creationDate),
      c_bool2str(c.modificationDate),
      c_bool2str(c.date),
      modeText(c.dateMode),
      padded(c.dates.d.year(), 4) + u'/' + padded(c.dates.d.month(), 2) + u'/' + padded(c.dates.d.day(), 2),
      QString::number(c.dates.dDay),
      QString::number(c.dates.dMonth),
      QString::number(c.dates.dYear),
      c_bool2str(c.time),
      modeText(c.timeMode),
      padded(c.dates.d.hour(), 2) + u':' + padded(c.dates.d.minute(), 2) + u':' + padded(c.dates.d.second(), 2),
      QString::number(offsetSeconds),
      c_bool2str(c.clearList),
  };
  QStringList lines;
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const Key key = Key(i);
    if (forDefault && (key == Key::DateValue || key == Key::TimeValue)) continue;
    lines.append(QString::fromLatin1(kKeys[i]) + u'=' + values[i]);
  }
  // The documents' own line end on every platform, so a file reads the same everywhere.
  return lines.join(QStringLiteral("\r\n"));
}

std::vector<Line> readLines(const QString& text) {
  QString unified = text;
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  unified.replace(u'\r', u'\n');
  std::vector<Line> out;
  for (const QString& raw : unified.split(u'\n')) {
    const qsizetype eq = raw.indexOf(u'=');
    const QString key = (eq < 0 ? raw : raw.left(eq)).trimmed();
    QString value;
    if (eq >= 0) {
      const qsizetype second = raw.indexOf(u'=', eq + 1);
      value = raw.mid(eq + 1, second < 0 ? -1 : second - eq - 1).trimmed();
    }
    for (size_t i = 0; i < kKeys.size(); ++i) {
      if (key.compare(QLatin1String(kKeys[i]), Qt::CaseInsensitive) == 0) {
        out.push_back({Key(i), value});
        break;
      }
    }
  }
  return out;
}

int64_t number(const QString& value) { return valInt(value); }

std::optional<int> radioMember(const QString& value) {
  const int64_t n = number(value);
  if (n < 0 || n > 2) return std::nullopt;
  return int(n);
}

bool takeDateValue(const QString& value, DateValue& d) {
  const auto [year, month, day] = fields(value, u'/');
  // Built from all three fields at once, so day 31 never meets a shorter month on the way.
  const DateValue calendar = DateValue::fromFields(year, month, day);
  if (!calendar.isValid()) return false;
  DateValue next = d;
  next.setCalendarDate(calendar);
  if (!next.isValid()) return false;
  d = next;
  return true;
}

bool takeTimeValue(const QString& value, DateValue& d) {
  const auto [hour, minute, second] = fields(value, u':');
  DateValue next = d;
  next.setHour(hour);
  next.setMinute(minute);
  next.setSecond(second);
  if (!next.isValid()) return false;
  d = next;
  return true;
}

void takeTimeOffset(const QString& value, DateValue& dd, int64_t& ddSign) {
  const int64_t n = number(value);
  ddSign = n < 0 ? -1 : 1;
  // The remainder first, so the magnitude of the most negative number never overflows.
  int64_t r = n % 86400;
  if (r < 0) r = -r;
  dd.setHour(r / 3600);
  dd.setMinute((r % 3600) / 60);
  dd.setSecond(r % 60);
}

}  // namespace tide::settings
