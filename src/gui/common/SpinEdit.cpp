#include "gui/common/SpinEdit.h"

#include <QRegularExpression>

namespace velkon {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  // A number that is still below the minimum when editing ends ("0" in a field from 1) becomes
  // the minimum rather than the value it had before.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TSpinEdit::validate(QString& input, int& pos) const {
  const QValidator::State state = QSpinBox::validate(input, pos);
  if (state != QValidator::Invalid) return state;
  // Only a whole number out of range is taken in; anything else stays refused.
  const qsizetype affixes = prefix().size() + suffix().size();
  if (input.size() < affixes || !input.startsWith(prefix()) || !input.endsWith(suffix()))
    return state;
  const QString number = input.mid(prefix().size(), input.size() - affixes).trimmed();
  static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?\\d+$"));
  if (!wholeNumber.match(number).hasMatch()) return state;
  bool ok = false;
  const qlonglong typed = locale().toLongLong(number, &ok);
  const bool negative = number.startsWith(QLatin1Char('-'));
  int bound = 0;
  if (!ok) {
    // Unreadable although all digits: too many of them even for 64 bits, so past the bound on
    // the number's side.
    if (number.size() < 19) return state;
    bound = negative ? minimum() : maximum();
  } else if (typed > maximum()) {
    bound = maximum();
  } else if (typed < minimum()) {
    bound = minimum();
  } else {
    return state;
  }
  input = prefix() + textFromValue(bound) + suffix();
  pos = static_cast<int>(input.size());
  return QValidator::Acceptable;
}

}  // namespace velkon
