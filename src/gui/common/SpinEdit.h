// The program's spin edit: a whole-number field that takes a typed value past either bound as
// that bound, as the user expects of a field with a range, instead of refusing the keystroke
// (which would leave a value ten times smaller than the one typed).
#pragma once

#include <QSpinBox>

namespace velkon {

class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
};

}  // namespace velkon
