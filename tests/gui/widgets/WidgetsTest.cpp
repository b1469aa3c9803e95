// The main window's widgets driven offscreen: the program list model and view, the lamp column,
// the step editor and the channel buttons, each on a sequence of its own.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

#include "core/model/Sequence.h"
#include "core/model/Timing.h"
#include "core/settings/Options.h"
#include "gui/window/ChannelPanel.h"
#include "gui/window/InterfaceFont.h"
#include "gui/window/ProgramListModel.h"
#include "gui/window/ProgramListView.h"
#include "gui/window/StepEditor.h"
#include "gui/window/WindowLayout.h"

using namespace velkon;

namespace {

QString Cell(const QAbstractItemModel& model, int row, int column) {
  return model.data(model.index(row, column)).toString();
}

// Channel bits of a step as a string of 0/1, so a wrong channel shows in the failure text.
QString Bits(const TStep& step) {
  QString s;
  for (int i = 0; i < step.ChannelCount; ++i) s += step.GetChannel(i) ? '1' : '0';
  return s;
}

// The panel between two fields, as in the window: one Tab stop, however many buttons.
struct TPanelWindow {
  explicit TPanelWindow(TSequence& sequence, int count, int height = 100) {
    auto* layout = new QVBoxLayout(&Window);
    Before = new QLineEdit;
    Panel = new TChannelPanel(sequence);
    Panel->setFixedHeight(height);
    After = new QLineEdit;
    layout->addWidget(Before);
    layout->addWidget(Panel);
    layout->addWidget(After);
    Panel->BuildChannelButtons(count);
    Window.show();
    Window.activateWindow();
  }
  QWidget Window;
  QLineEdit* Before;
  TChannelPanel* Panel;
  QLineEdit* After;
};

}  // namespace

class TWidgetsTest : public QObject {
  Q_OBJECT

 private:
  // A sequence of 12 channels with n default steps (1.0 s, Next, all off), nothing selected.
  void MakeSequence(int n) {
    view_.reset();
    model_.reset();
    sequence_ = std::make_unique<TSequence>(DefaultStepRuleOf(options_));
    model_ = std::make_unique<TProgramListModel>(*sequence_);
    for (int i = 0; i < n; ++i) sequence_->Append(sequence_->NewDefaultStep(nullptr));
  }
  void ShowView() {
    view_ = std::make_unique<TProgramListView>();
    view_->SetProgramModel(model_.get());
    view_->resize(kProgramListWidth, 300);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  }
  QPoint CellPoint(int row, int x) const {
    const QRect r = view_->visualRect(model_->index(row, 0));
    return QPoint(x, r.center().y());
  }

  TMyOption options_;
  std::unique_ptr<TSequence> sequence_;
  std::unique_ptr<TProgramListModel> model_;
  std::unique_ptr<TProgramListView> view_;

 private slots:
  void initTestCase() {
    // Texts are measured against the columns with the font the program draws them in.
    ApplyInterfaceFont();
    SetDecimalSeparatorOverride(".");
    options_.ChanelsCount = 12;
    options_.DefDuration = 10;
    options_.DefNext = 1;
    options_.DefChanelState = 1;
  }
  void cleanup() {
    view_.reset();
    model_.reset();
    sequence_.reset();
  }

  // ---- model -------------------------------------------------------------------------------

  void ModelPassesTheModelTester() {
    MakeSequence(0);
    QAbstractItemModelTester tester(model_.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model_->columnCount(), 4);
    const QStringList captions = {"№", "Длит.", "Действие", "Каналы"};
    for (int c = 0; c < 4; ++c)
      QCOMPARE(model_->headerData(c, Qt::Horizontal).toString(), captions[c]);

    // The tester assumes the rows next to an insertion or removal keep their data, which the
    // "№" column cannot do; only the edits at the end are run under it.
    sequence_->AddStep();
    sequence_->AddStep();
    sequence_->AddStep();
    sequence_->Step(0)->Duration = 25;
    sequence_->NotifyRowChanged(0);
    QCOMPARE(Cell(*model_, 0, 1), QString("2.5с"));
    QCOMPARE(Cell(*model_, 0, 2), QString("Next"));
    QCOMPARE(Cell(*model_, 0, 3), QString());
    QCOMPARE(model_->data(model_->index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignCenter));
    QVERIFY(model_->data(model_->index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignLeft);
    sequence_->RemoveStep();  // the last row
    QCOMPARE(model_->rowCount(), 2);
    std::vector<std::unique_ptr<TStep>> loaded;
    loaded.push_back(std::make_unique<TStep>(12));
    sequence_->Replace(std::move(loaded));
    QCOMPARE(model_->rowCount(), 1);
    sequence_->ClearSequence();
    QCOMPARE(model_->rowCount(), 0);
  }

  void InsertAndRemoveRenumberTheRowsBelow() {
    MakeSequence(3);
    TStep* const first = sequence_->Step(0);
    QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model_.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
    // A view repaints a number only when told that it changed.
    auto renumbered = [&](int from) {
      for (const QList<QVariant>& args : changed) {
        const auto top = args.at(0).value<QModelIndex>();
        const auto bottom = args.at(1).value<QModelIndex>();
        if (top.column() == 0 && top.row() <= from && bottom.row() == model_->rowCount() - 1)
          return true;
      }
      return false;
    };

    sequence_->SelectStep(0);
    QCOMPARE(sequence_->InsertStep(), 0);  // before the first row
    QCOMPARE(inserted.takeFirst().at(1).toInt(), 0);
    QCOMPARE(model_->StepAt(1), first);
    QVERIFY(renumbered(1));
    changed.clear();

    sequence_->SelectStep(1);
    QCOMPARE(sequence_->InsertStepAfter(), 2);
    QCOMPARE(inserted.takeFirst().at(1).toInt(), 2);
    QVERIFY(renumbered(3));
    changed.clear();

    sequence_->SelectStep(1);
    sequence_->RemoveStep();  // the old first step
    QCOMPARE(removed.takeFirst().at(1).toInt(), 1);
    QVERIFY(renumbered(1));
    QCOMPARE(model_->rowCount(), 4);
    for (int r = 0; r < model_->rowCount(); ++r) {
      QCOMPARE(Cell(*model_, r, 0), QString::number(r + 1));
      // The model shows the sequence's own steps, never copies.
      QCOMPARE(model_->StepAt(model_->index(r, 2)), sequence_->Step(r));
      QVERIFY(model_->StepAt(r) != first);
    }
  }

  void ModelLeavesTheObserverSlotOnDestruction() {
    MakeSequence(1);
    model_.reset();
    sequence_->AddStep();  // would reach a dead observer otherwise
    QCOMPARE(sequence_->RowCount(), 2);
  }

  // ---- view selection ----------------------------------------------------------------------

  void ViewAndSequenceSelectionFollowEachOther() {
    MakeSequence(5);
    ShowView();
    QSignalSpy changed(view_.get(), &TProgramListView::SelectedRowChanged);

    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, CellPoint(2, 20));
    QCOMPARE(sequence_->Selected(), 2);
    QCOMPARE(sequence_->CurrentStep(), sequence_->Step(2));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.takeFirst().at(0).toInt(), 2);

    // Editing operations of the sequence move the list's selection.
    sequence_->AddStep();
    QCOMPARE(view_->selectionModel()->selectedRows().value(0).row(), 5);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.takeFirst().at(0).toInt(), 5);

    sequence_->RemoveStep();  // the last row: nothing selected, no current step
    QVERIFY(!view_->selectionModel()->hasSelection());
    QCOMPARE(sequence_->CurrentStep(), nullptr);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.takeFirst().at(0).toInt(), -1);

    view_->SelectStep(1);
    sequence_->ClearSequence();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toInt(), -1);
  }

  // Shift with a click or an arrow key selects a run of rows; the sequence takes the run and the
  // row the user moved to, and the list shows a run the sequence selects.
  void ARunOfRowsIsSelectedWithShift() {
    MakeSequence(6);
    ShowView();
    view_->setFocus();
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, CellPoint(1, 20));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellPoint(3, 20));
    QCOMPARE(sequence_->SelectionFirst(), 1);
    QCOMPARE(sequence_->SelectionLast(), 3);
    QCOMPARE(sequence_->Selected(), 3);
    QCOMPARE(sequence_->CurrentStep(), sequence_->Step(3));
    QTest::keyClick(view_.get(), Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(sequence_->SelectionFirst(), 1);
    QCOMPARE(sequence_->SelectionLast(), 2);
    QCOMPARE(sequence_->Selected(), 2);
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QCOMPARE(sequence_->SelectionCount(), 1);
    QCOMPARE(sequence_->Selected(), 3);

    sequence_->SelectRange(5, 2);
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(view_->currentIndex().row(), 2);
    for (int row = 2; row <= 5; ++row) QVERIFY(view_->selectionModel()->isRowSelected(row, {}));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, CellPoint(0, 20));
    QCOMPARE(sequence_->SelectionFirst(), 0);
    QCOMPARE(sequence_->SelectionLast(), 0);
  }

  void SelectingARowFarDownScrollsItFullyIntoView() {
    MakeSequence(500);
    ShowView();
    view_->SelectStep(480);
    const QRect r = view_->visualRect(model_->index(480, 0));
    QVERIFY(view_->viewport()->rect().contains(r));
    QCOMPARE(sequence_->Selected(), 480);
  }

  void ListIsConfiguredAsAReport() {
    MakeSequence(3);
    ShowView();
    QCOMPARE(view_->objectName(), QString("ProgramList"));
    QVERIFY(view_->showGrid());
    // One row, or a run of rows with Shift (copied, moved and removed together).
    QCOMPARE(view_->selectionMode(), QAbstractItemView::ContiguousSelection);
    QCOMPARE(view_->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!view_->isSortingEnabled());
    QVERIFY(!view_->horizontalHeader()->sectionsClickable());
    QCOMPARE(view_->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < 3; ++c)
      QCOMPARE(view_->columnWidth(c), TProgramListModel::kColumnWidths[c]);
    // Captions and alignments, a column's caption aligned as its cells.
    const char* const captions[] = {"№", "Длит.", "Действие", "Каналы"};
    for (int c = 0; c < TProgramListModel::kColumnCount; ++c) {
      QCOMPARE(model_->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(captions[c]));
      const auto align = [&](const QVariant& v) {
        return v.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
      };
      const Qt::Alignment expected = c == 1 ? Qt::AlignHCenter : Qt::AlignLeft;
      QCOMPARE(align(model_->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)), expected);
      if (c < 3) QCOMPARE(align(model_->index(0, c).data(Qt::TextAlignmentRole)), expected);
    }
    // A header click neither sorts nor selects.
    const QHeaderView* header = view_->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    QCOMPARE(Cell(*model_, 0, 0), QString("1"));
    QVERIFY(!view_->selectionModel()->hasSelection());
    // The selection stays marked without focus.
    const QPalette pal = view_->palette();
    QCOMPARE(pal.color(QPalette::Inactive, QPalette::Highlight),
             pal.color(QPalette::Active, QPalette::Highlight));
  }

  // ---- lamps -------------------------------------------------------------------------------

  void LampClickTogglesTheChannelAsDrawn_data() {
    QTest::addColumn<int>("actionWidth");  // width given to "Действие"
    QTest::addColumn<int>("numberWidth");  // width given to "№" (wide: the list scrolls)
    QTest::addColumn<int>("scroll");       // horizontal scroll in pixels
    QTest::newRow("design widths") << 70 << 50 << 0;
    QTest::newRow("action widened by 20") << 90 << 50 << 0;
    QTest::newRow("scrolled sideways") << 70 << 300 << 120;
  }
  void LampClickTogglesTheChannelAsDrawn() {
    QFETCH(int, actionWidth);
    QFETCH(int, numberWidth);
    QFETCH(int, scroll);
    MakeSequence(3);
    ShowView();
    view_->setColumnWidth(0, numberWidth);
    view_->setColumnWidth(2, actionWidth);
    QApplication::processEvents();  // the header lays out the new widths
    view_->horizontalScrollBar()->setValue(scroll);
    QCOMPARE(view_->horizontalScrollBar()->value(), scroll);
    view_->SelectStep(1);
    QCOMPARE(view_->horizontalScrollBar()->value(), scroll);
    sequence_->Modified = false;
    QSignalSpy toggled(view_.get(), &TProgramListView::ChannelToggled);

    // Where the lamps are drawn, worked out from the widths alone.
    const int origin = numberWidth + 50 + actionWidth - scroll;
    TStep& step = *sequence_->Step(1);
    QString expected = Bits(step);
    for (int channel : {0, 3, 7}) {
      // First and last pixel of the lamp both hit it.
      for (int dx : {0, 9}) {
        QTest::mouseClick(view_->viewport(), Qt::LeftButton, {},
                          CellPoint(1, origin + 10 * channel + dx));
        expected[channel] = expected[channel] == '1' ? '0' : '1';
        QCOMPARE(Bits(step), expected);
      }
    }
    QVERIFY(sequence_->Modified);
    QCOMPARE(toggled.count(), 6);
    QCOMPARE(toggled.last().at(1).toInt(), 7);

    // Just left of the lamps (inside "Действие") and past the 12th lamp: nothing.
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, CellPoint(1, origin - 1));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, CellPoint(1, origin + 120));
    QCOMPARE(Bits(step), expected);
    // The right button changes nothing.
    QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, CellPoint(1, origin + 5));
    QCOMPARE(Bits(step), expected);
    // A press on a lamp of another row only selects that row.
    const QString other = Bits(*sequence_->Step(2));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, CellPoint(2, origin + 5));
    QCOMPARE(sequence_->Selected(), 2);
    QCOMPARE(Bits(*sequence_->Step(2)), other);
  }

  void HoverNamesTheLampUnderThePointer() {
    MakeSequence(2);
    ShowView();
    view_->setColumnWidth(2, 90);  // lamps from x = 190
    QSignalSpy hovered(view_.get(), &TProgramListView::LampHovered);
    auto moveTo = [&](int x) {
      QMouseEvent move(QEvent::MouseMove, CellPoint(0, x),
                       view_->viewport()->mapToGlobal(CellPoint(0, x)), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QApplication::sendEvent(view_->viewport(), &move);
    };
    moveTo(190 + 45);
    moveTo(190 + 46);  // same lamp: no second report
    moveTo(175);       // "Действие"
    moveTo(190 + 110);
    QCOMPARE(hovered.count(), 3);
    QCOMPARE(hovered.at(0).at(0).toInt(), 4);
    QCOMPARE(hovered.at(1).at(0).toInt(), -1);
    QCOMPARE(hovered.at(2).at(0).toInt(), 11);
  }

  // The longest texts the editor lets a step have are drawn whole in their design-width
  // columns (condensed when the font is wider than the design's), never cut short with "…".
  void LongestTextsFitTheirColumns() {
    MakeSequence(3);
    TStep& loop = *sequence_->Step(0);
    loop.Duration = 65535;
    loop.SetNextKind(TNextKind::nkLoop);
    loop.NextStep = 65535;
    loop.SetLoops(255);
    TStep& jump = *sequence_->Step(1);
    jump.SetNextKind(TNextKind::nkGoto);
    jump.NextStep = 65535;
    ShowView();
    QCOMPARE(Cell(*model_, 0, 1), QString("6553.5с"));
    QCOMPARE(Cell(*model_, 0, 2), QString("Loop(65535,255)"));
    QCOMPARE(Cell(*model_, 1, 2), QString("Goto(65535)"));

    const QFontMetricsF metrics(view_->font());
    QCOMPARE(view_->font().pointSize(), kInterfacePointSize);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        const QModelIndex index = model_->index(row, column);
        QVERIFY(qobject_cast<TFitTextDelegate*>(view_->itemDelegateForColumn(column)));
        const QString text = Cell(*model_, row, column);
        const QRect cell = view_->visualRect(index);
        QCOMPARE(cell.width() + 1, TProgramListModel::kColumnWidths[column]);  // + grid line
        const TFitTextDelegate::TFit fit = TFitTextDelegate::FitText(view_->font(), cell, text);
        QVERIFY(cell.contains(fit.TextRect));
        QVERIFY2(metrics.horizontalAdvance(text) * fit.Scale <= fit.TextRect.width() + 0.01,
                 qPrintable(text));
        // Condensed no more than a narrow font would be: still legible.
        QVERIFY2(fit.Scale >= 0.6, qPrintable(text));
        // Texts that fit as they are keep their shape.
        if (metrics.horizontalAdvance(text) <= fit.TextRect.width()) QCOMPARE(fit.Scale, 1.0);
      }
    }
    QCOMPARE(TFitTextDelegate::FitText(view_->font(), QRect(0, 0, 69, 14), "Next").Scale, 1.0);
  }

  // ---- step editor -------------------------------------------------------------------------

  // Typing past a bound gives the bound, not a keystroke dropped: 70000 must not become 7000.
  void TypedValuesOutOfRangeAreClamped_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");  // editing finished with Enter
    QTest::addColumn<int>("shown");
    QTest::newRow("duration past the maximum") << "Duration"
                                               << "70000" << false << 65535;
    QTest::newRow("duration far past it") << "Duration"
                                          << "999999" << false << 65535;
    QTest::newRow("duration in range") << "Duration"
                                       << "6553" << false << 6553;
    QTest::newRow("target past the last row") << "NextStep"
                                              << "9" << false << 3;
    QTest::newRow("target 0") << "NextStep"
                              << "0" << true << 1;
    QTest::newRow("repeats past 255") << "Loops"
                                      << "300" << false << 255;
    QTest::newRow("repeats 0") << "Loops"
                               << "0" << true << 1;
  }
  void TypedValuesOutOfRangeAreClamped() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(int, shown);
    MakeSequence(3);
    TStepEditor editor(*sequence_);
    TStep& step = *sequence_->Step(1);
    step.SetNextKind(TNextKind::nkLoop);  // every field shown
    step.NextStep = 2;
    step.SetLoops(2);
    sequence_->SelectStep(1);
    editor.setEnabled(true);
    editor.ShowStepParams();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    auto* spin = editor.findChild<QSpinBox*>(field);
    QVERIFY(spin);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, typed);
    if (enter) QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(spin->value(), shown);
    QCOMPARE(spin->text(), QString::number(shown));
    // The step holds what the field shows.
    const int stored = field == "Duration" ? step.Duration
                       : field == "Loops"  ? step.Loops
                                           : step.NextStep;
    QCOMPARE(stored, shown);
  }

  void EditorFillShowsTheFieldsOfEachKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("listIndex");
    QTest::addColumn<bool>("targetShown");
    QTest::addColumn<bool>("loopsShown");
    QTest::addColumn<bool>("conditionShown");
    QTest::newRow("Stop") << int(TNextKind::nkStop) << 0 << false << false << false;
    QTest::newRow("Next") << int(TNextKind::nkNext) << 1 << false << false << false;
    QTest::newRow("Goto") << int(TNextKind::nkGoto) << 2 << true << false << false;
    QTest::newRow("Loop") << int(TNextKind::nkLoop) << 3 << true << true << false;
    QTest::newRow("IFGoto") << int(TNextKind::nkIFGoto) << 4 << true << false << true;
  }
  void EditorFillShowsTheFieldsOfEachKind() {
    QFETCH(int, kind);
    QFETCH(int, listIndex);
    QFETCH(bool, targetShown);
    QFETCH(bool, loopsShown);
    QFETCH(bool, conditionShown);
    MakeSequence(5);
    TStepEditor editor(*sequence_);
    editor.NextStep()->setValue(2);  // what an earlier fill left there
    TStep& step = *sequence_->Step(3);
    step.SetNextKind(static_cast<TNextKind>(kind));
    step.NextStep = 4;
    step.SetLoops(3);
    step.Duration = 123;
    sequence_->SelectStep(3);
    sequence_->Modified = false;

    editor.ShowStepParams();
    QCOMPARE(editor.Header()->text(), QString("Параметры шага №4"));
    QCOMPARE(editor.Duration()->value(), 123);
    QCOMPARE(editor.NextList()->currentIndex(), listIndex);
    QCOMPARE(!editor.NextStep()->isHidden(), targetShown);
    QCOMPARE(!editor.LNStep()->isHidden(), targetShown);
    QCOMPARE(!editor.Loops()->isHidden(), loopsShown);
    QCOMPARE(!editor.LLoop()->isHidden(), loopsShown);
    QCOMPARE(!editor.Input()->isHidden(), conditionShown);
    QCOMPARE(!editor.LInput()->isHidden(), conditionShown);
    QCOMPARE(!editor.InputState()->isHidden(), conditionShown);
    if (conditionShown) {
      QCOMPARE(editor.Input()->value(), 3);  // Loops 3: input 3 on
      QCOMPARE(editor.InputState()->currentText(), QString("вкл"));
    }
    QCOMPARE(editor.NextStep()->maximum(), 5);
    QCOMPARE(editor.NextStep()->value(), targetShown ? 4 : 2);
    QCOMPARE(editor.Loops()->value(), 3);
    QCOMPARE(editor.TimeFromStart()->text(), QString("00 час. 00 мин. 03,0 сек."));
    // Filling writes nothing back.
    QVERIFY(!sequence_->Modified);
    QCOMPARE(step.NextStep, 4);
    QCOMPARE(int(step.NextKind), kind);

    // Write-back of the duration stores every field; an IFGoto step keeps its kind and its
    // condition.
    editor.Duration()->setValue(25);
    QCOMPARE(step.Duration, 25);
    QCOMPARE(int(step.NextKind), kind);
    QCOMPARE(step.Loops, 3);
    QCOMPARE(step.NextStep, targetShown ? 4 : 2);
    QVERIFY(sequence_->Modified);
    QCOMPARE(Cell(*model_, 3, 1), QString("2.5с"));
    QCOMPARE(Cell(*model_, 3, 2), QString::fromStdString(step.Describe()));
  }

  void HiddenTargetCarriesOverToTheNextEditedStep() {
    MakeSequence(6);
    TStepEditor editor(*sequence_);
    sequence_->Step(0)->SetNextKind(TNextKind::nkGoto);
    sequence_->Step(0)->NextStep = 4;
    sequence_->SelectStep(0);
    editor.ShowStepParams();
    QCOMPARE(editor.NextStep()->value(), 4);

    sequence_->SelectStep(1);  // a Next step whose own target is 0
    editor.ShowStepParams();
    QVERIFY(editor.NextStep()->isHidden());
    QCOMPARE(editor.NextStep()->value(), 4);
    editor.Duration()->setValue(7);
    QCOMPARE(sequence_->Step(1)->NextStep, 4);

    // Switching to Goto shows the carried target, already stored in the step.
    editor.NextList()->setCurrentIndex(2);
    QCOMPARE(sequence_->Step(1)->NextKind, TNextKind::nkGoto);
    QVERIFY(!editor.NextStep()->isHidden());
    QCOMPARE(editor.NextStep()->value(), 4);
    QCOMPARE(Cell(*model_, 1, 2), QString("Goto(4)"));

    // Switching to Loop: the kind change resets the repeats, and the Loops field shows that.
    editor.Loops()->setValue(9);
    QCOMPARE(sequence_->Step(1)->Loops, 9);
    editor.NextList()->setCurrentIndex(3);
    QCOMPARE(sequence_->Step(1)->Loops, 1);
    QVERIFY(!editor.Loops()->isHidden());
    QCOMPARE(editor.Loops()->value(), 1);
    editor.Loops()->setValue(5);
    QCOMPARE(sequence_->Step(1)->Loops, 5);
    QCOMPARE(sequence_->Step(1)->LoopsLeft, 5);
    QCOMPARE(Cell(*model_, 1, 2), QString("Loop(4,5)"));
  }

  // «Условный переход» shows the target, the input (0: none) and «вкл»/«выкл»; each edit of
  // them is an edit of the sequence that undo takes back, and the list's text names the input.
  // Editing another field of the step keeps a condition the repeats field could not show.
  void EditorEditsTheConditionOfAnIFGotoStep() {
    MakeSequence(4);
    TStepEditor editor(*sequence_);
    sequence_->SelectStep(1);
    editor.ShowStepParams();
    QCOMPARE(editor.NextList()->count(), 5);
    QCOMPARE(editor.NextList()->itemText(4), QString("Условный переход"));
    editor.NextList()->setCurrentIndex(4);
    TStep& step = *sequence_->Step(1);
    QCOMPARE(step.NextKind, TNextKind::nkIFGoto);
    QCOMPARE(step.Loops, 0);  // a new condition tests no input
    QVERIFY(!editor.Input()->isHidden());
    QVERIFY(!editor.InputState()->isHidden());
    QVERIFY(!editor.NextStep()->isHidden());
    QVERIFY(editor.Loops()->isHidden());
    QCOMPARE(editor.Input()->value(), 0);
    QCOMPARE(editor.InputState()->count(), 2);
    QCOMPARE(editor.InputState()->itemText(0), QString("вкл"));
    QCOMPARE(editor.InputState()->itemText(1), QString("выкл"));

    editor.NextStep()->setValue(3);
    editor.Input()->setValue(2);
    QCOMPARE(step.Loops, 2);
    QCOMPARE(Cell(*model_, 1, 2), QString("IFGoto(3) вх.2"));
    editor.InputState()->setCurrentIndex(1);
    QCOMPARE(step.Loops, -2);
    QCOMPARE(Cell(*model_, 1, 2), QString("IFGoto(3) вх.2 выкл"));
    editor.Duration()->setValue(40);
    QCOMPARE(step.Loops, -2);

    // Shown again from the step, as another selection would.
    sequence_->SelectStep(0);
    editor.ShowStepParams();
    QVERIFY(editor.Input()->isHidden());
    sequence_->SelectStep(1);
    editor.ShowStepParams();
    QCOMPARE(editor.Input()->value(), 2);
    QCOMPARE(editor.InputState()->currentIndex(), 1);

    QVERIFY(sequence_->Undo());  // the duration
    QCOMPARE(sequence_->Step(1)->Loops, -2);
    QVERIFY(sequence_->Undo());  // off
    QCOMPARE(sequence_->Step(1)->Loops, 2);
    QVERIFY(sequence_->Undo());  // input 2
    QCOMPARE(sequence_->Step(1)->Loops, 0);
    QVERIFY(sequence_->Redo());
    QVERIFY(sequence_->Redo());
    QCOMPARE(sequence_->Step(1)->Loops, -2);
    QCOMPARE(Cell(*model_, 1, 2), QString("IFGoto(3) вх.2 выкл"));

    // Input 0 takes the condition away, whatever the state says.
    sequence_->SelectStep(1);
    editor.ShowStepParams();
    editor.Input()->setValue(0);
    QCOMPARE(sequence_->Step(1)->Loops, 0);
    QCOMPARE(Cell(*model_, 1, 2), QString("IFGoto(3)"));
    // Another kind drops the condition: the repeats start at 1 again.
    editor.NextList()->setCurrentIndex(3);
    QCOMPARE(sequence_->Step(1)->Loops, 1);
    QVERIFY(editor.Input()->isHidden());
  }

  void EditorClampsOutOfRangeValuesOnlyOnWriteBack() {
    MakeSequence(3);
    TStepEditor editor(*sequence_);
    TStep& step = *sequence_->Step(2);
    step.Duration = 70000;
    step.SetNextKind(TNextKind::nkGoto);
    step.NextStep = 9;  // past the last row
    sequence_->Step(0)->SetNextKind(TNextKind::nkStop);
    sequence_->SelectStep(2);
    editor.ShowStepParams();
    QCOMPARE(editor.Duration()->value(), 65535);
    QCOMPARE(editor.NextStep()->value(), 3);
    QCOMPARE(editor.TimeFromStart()->text(), QString("?"));
    QCOMPARE(step.Duration, 70000);
    QCOMPARE(step.NextStep, 9);
    editor.Loops()->setValue(2);  // any edit writes the shown values
    QCOMPARE(step.Duration, 65535);
    QCOMPARE(step.NextStep, 3);
  }

  void EditorWithoutACurrentStepWritesNothing() {
    MakeSequence(2);
    TStepEditor editor(*sequence_);
    QVERIFY(!editor.isEnabled());
    editor.ShowStepParams();
    QCOMPARE(editor.Header()->text(), QString("Параметры текущего шага"));
    editor.Duration()->setValue(40);
    QVERIFY(!sequence_->Modified);
    QCOMPARE(sequence_->Step(0)->Duration, 10);
  }

  // Ins and Shift+Ins reach the window's commands from the fields; Del stays with the field and
  // edits its text (the remove command takes Del only from the list and the channel panel).
  void CommandKeysReachTheWindowFromTheFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("command");  // index into the window's actions; -1: the field's key
    for (const char* field : {"Duration", "NextStep", "Loops"}) {
      QTest::addRow("%s Del", field) << field << int(Qt::Key_Delete) << 0 << -1;
      QTest::addRow("%s Ins", field) << field << int(Qt::Key_Insert) << 0 << 1;
      QTest::addRow("%s Shift+Ins", field)
          << field << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << 2;
    }
  }
  void CommandKeysReachTheWindowFromTheFields() {
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, command);
    MakeSequence(4);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new TStepEditor(*sequence_);
    layout->addWidget(editor);
    int runs[3] = {0, 0, 0};
    QAction* actions[3];
    const QKeySequence keys[3] = {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Insert),
                                  QKeySequence(Qt::SHIFT | Qt::Key_Insert)};
    for (int i = 0; i < 3; ++i) {
      actions[i] = new QAction(&window);
      actions[i]->setShortcut(keys[i]);
      connect(actions[i], &QAction::triggered, [&runs, i] { ++runs[i]; });
      window.addAction(actions[i]);
    }
    sequence_->Step(1)->SetNextKind(TNextKind::nkLoop);
    sequence_->Step(1)->NextStep = 1;
    sequence_->Step(1)->SetLoops(34);
    sequence_->Step(1)->Duration = 56;
    sequence_->SelectStep(1);
    editor->setEnabled(true);
    editor->ShowStepParams();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto* spin = editor->findChild<QSpinBox*>(field);
    QVERIFY(spin);
    spin->setFocus();
    QVERIFY(spin->hasFocus());
    const int before = spin->value();
    spin->findChild<QLineEdit*>()->setCursorPosition(0);

    QTest::keyClick(spin, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (command < 0) {
      // The first digit is gone, and no command ran.
      QCOMPARE(runs[0] + runs[1] + runs[2], 0);
      QCOMPARE(spin->text(), QString::number(before).mid(1));
      return;
    }
    QCOMPARE(runs[command], 1);
    QCOMPARE(runs[0] + runs[1] + runs[2], 1);
    QCOMPARE(spin->value(), before);

    // With the command disabled the key does nothing at all, the field included.
    actions[command]->setEnabled(false);
    QTest::keyClick(spin, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(runs[command], 1);
    QCOMPARE(spin->value(), before);

    // Other keys still edit the field.
    spin->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(spin, "2");
    QCOMPARE(spin->value(), 2);
  }

  // ---- channel buttons ---------------------------------------------------------------------

  void ChannelButtonsAreLaidOutInRowsOfEight_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("12") << 12;
    QTest::newRow("20") << 20;
  }
  void ChannelButtonsAreLaidOutInRowsOfEight() {
    QFETCH(int, count);
    MakeSequence(0);
    TChannelPanel panel(*sequence_);
    // Tall enough for three rows: buttons that do not fit scroll, and lose a column to the bar.
    panel.resize(kChannelPanelWidth, kCaptionStripHeight + 6 + 3 * 20);
    panel.BuildChannelButtons(5);
    panel.BuildChannelButtons(count);  // a rebuild replaces the earlier set
    QCOMPARE(panel.ButtonCount(), count);
    QCOMPARE(panel.ChS()->findChildren<QToolButton*>().size(), qsizetype(count));
    QCOMPARE(panel.ChS()->width(), 297);
    for (int n = 1; n <= count; ++n) {
      const QToolButton* button = panel.Button(n - 1);
      QCOMPARE(button->text(), QString::number(n));
      QCOMPARE(button->geometry(), QRect(5 + 36 * ((n - 1) % 8), 6 + 20 * ((n - 1) / 8), 36, 20));
      QVERIFY(!panel.ChannelShownOn(n - 1));
    }
    if (count == 12) QCOMPARE(panel.Button(8)->y(), 26);
  }

  // Any count of channels up to 1024 in a panel of the design size or a taller one: every button
  // lies inside the scrolled content, beside the scroll bar rather than under it, none over
  // another, its number whole beside the lamp, and scrolling brings the last one into view.
  void EveryChannelButtonIsReachable_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");  // the panel's
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("16 fit the design height") << 16 << kChannelPanelDesignHeight << false;
    QTest::newRow("64 at the design height") << 64 << kChannelPanelDesignHeight << true;
    QTest::newRow("99 in a taller panel") << 99 << 200 << true;
    QTest::newRow("100: three digits") << 100 << 200 << true;
    QTest::newRow("512 at the design height") << 512 << kChannelPanelDesignHeight << true;
    QTest::newRow("1024 at the design height") << 1024 << kChannelPanelDesignHeight << true;
    QTest::newRow("1024 in a tall panel") << 1024 << 700 << true;
  }
  void EveryChannelButtonIsReachable() {
    QFETCH(int, count);
    QFETCH(int, height);
    QFETCH(bool, scrolls);
    MakeSequence(0);
    TChannelPanel panel(*sequence_);
    panel.resize(kChannelPanelWidth, height);
    panel.BuildChannelButtons(count);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QScrollArea* area = panel.ScrollArea();
    QWidget* viewport = area->viewport();
    QCOMPARE(area->verticalScrollBar()->isVisible(), scrolls);
    QCOMPARE(area->widget(), panel.ChS());
    QVERIFY(panel.rect().contains(area->geometry()));

    const QRect content = panel.ChS()->rect();
    QVERIFY(content.width() <= viewport->width());  // nothing to scroll sideways
    const int frame = panel.Button(0)->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    QList<QRect> placed;
    for (int i = 0; i < count; ++i) {
      const QToolButton* button = panel.Button(i);
      const QRect r = button->geometry();
      QVERIFY2(content.contains(r), qPrintable(button->text()));
      QCOMPARE(r.height(), 20);
      QVERIFY(r.width() >= 36);
      // The style cuts a number short when it is wider than what the frame and the lamp leave.
      const int room = r.width() - 2 * frame - button->iconSize().width() - 4;
      QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= room,
               qPrintable(button->text()));
      placed << r;
    }
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        if (placed[i].intersects(placed[j]))
          QFAIL(qPrintable(QString("buttons %1 and %2 overlap").arg(i + 1).arg(j + 1)));
    // Rows left to right, as many as the width takes.
    QVERIFY(panel.ColumnCount() >= 5);
    if (count > panel.ColumnCount()) QCOMPARE(placed[panel.ColumnCount()].x(), placed[0].x());

    auto inView = [&](int channel) {
      const QToolButton* button = panel.Button(channel);
      const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
      return viewport->rect().contains(shown);
    };
    QVERIFY(inView(0));
    QCOMPARE(inView(count - 1), !scrolls);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QVERIFY(inView(count - 1));
    area->ensureWidgetVisible(panel.Button(count / 2));
    QVERIFY(inView(count / 2));
    // A new set starts at the top.
    panel.BuildChannelButtons(count);
    QCOMPARE(area->verticalScrollBar()->value(), 0);
  }

  // While the buttons take no clicks (a run) the wheel over them still scrolls the panel.
  void WheelScrollsWhileTheButtonsAreNotEditable() {
    MakeSequence(0);
    TChannelPanel panel(*sequence_);
    panel.BuildChannelButtons(512);
    panel.SetEditable(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(!panel.Button(9)->isEnabled());
    QScrollBar* bar = panel.ScrollArea()->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    QWidget* button = panel.Button(9);
    const QPoint at = button->rect().center();
    QWheelEvent wheel(at, button->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: sent on to the parents while the receiver does not take it.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(button, &wheel);
    QVERIFY(bar->value() > 0);
  }

  // ---- channel buttons from the keyboard ---------------------------------------------------

  void TabEntersAndLeavesTheButtonsAtOneStop() {
    MakeSequence(0);
    TPanelWindow w(*sequence_, 40);
    QVERIFY(QTest::qWaitForWindowActive(&w.Window));
    w.Before->setFocus();
    QTest::keyClick(w.Before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.Panel->Button(0));
    QTest::keyClick(w.Panel->Button(0), Qt::Key_Right);
    QTest::keyClick(w.Panel->Button(1), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), w.Panel->Button(2));
    QTest::keyClick(w.Panel->Button(2), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.After);
    // Back in, the button last focused has it again; back out, the field before.
    QTest::keyClick(w.After, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.Panel->Button(2));
    QCOMPARE(w.Panel->KeyChannel(), 2);
    QTest::keyClick(w.Panel->Button(2), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.Before);
    // A click moves the Tab key's button without taking the focus from the field.
    w.Panel->Button(7)->click();
    QCOMPARE(QApplication::focusWidget(), w.Before);
    QTest::keyClick(w.Before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.Panel->Button(7));
    // Buttons that take no clicks are passed over.
    w.Panel->SetEditable(false);
    QVERIFY(!w.Panel->Button(7)->hasFocus());
    w.Before->setFocus();
    QTest::keyClick(w.Before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.After);
  }

  void ArrowKeysMoveTheFocusAlongTheRows_data() {
    // 40 buttons at 7 a row (the scroll bar takes the eighth's room): the last row holds 35..39;
    // three rows are in view.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    QTest::newRow("right") << 0 << int(Qt::Key_Right) << 0 << 1;
    QTest::newRow("right at the row's end") << 6 << int(Qt::Key_Right) << 0 << 7;
    QTest::newRow("right at the last") << 39 << int(Qt::Key_Right) << 0 << 39;
    QTest::newRow("left") << 7 << int(Qt::Key_Left) << 0 << 6;
    QTest::newRow("left at the first") << 0 << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("down") << 3 << int(Qt::Key_Down) << 0 << 10;
    QTest::newRow("down into the shorter last row") << 33 << int(Qt::Key_Down) << 0 << 39;
    QTest::newRow("down on the last row") << 36 << int(Qt::Key_Down) << 0 << 36;
    QTest::newRow("up") << 9 << int(Qt::Key_Up) << 0 << 2;
    QTest::newRow("up on the first row") << 2 << int(Qt::Key_Up) << 0 << 2;
    QTest::newRow("page down") << 1 << int(Qt::Key_PageDown) << 0 << 22;
    QTest::newRow("page down past the end") << 30 << int(Qt::Key_PageDown) << 0 << 39;
    QTest::newRow("page up") << 30 << int(Qt::Key_PageUp) << 0 << 9;
    QTest::newRow("page up past the top") << 10 << int(Qt::Key_PageUp) << 0 << 3;
    QTest::newRow("home") << 12 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("end") << 3 << int(Qt::Key_End) << 0 << 39;
    QTest::newRow("keypad arrow") << 0 << int(Qt::Key_Right) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("ctrl+right moves nothing")
        << 5 << int(Qt::Key_Right) << int(Qt::ControlModifier) << 5;
  }
  void ArrowKeysMoveTheFocusAlongTheRows() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    MakeSequence(0);
    TPanelWindow w(*sequence_, 40);
    QVERIFY(QTest::qWaitForWindowActive(&w.Window));
    QCOMPARE(w.Panel->ColumnCount(), 7);
    w.Panel->setFocus(Qt::TabFocusReason);
    while (w.Panel->KeyChannel() < from)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), w.Panel->Button(from));
    QTest::keyClick(w.Panel->Button(from), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::focusWidget(), w.Panel->Button(to));
    QCOMPARE(w.Panel->KeyChannel(), to);
    // The focused button is scrolled into view.
    QWidget* viewport = w.Panel->ScrollArea()->viewport();
    const QRect shown(w.Panel->Button(to)->mapTo(viewport, QPoint(0, 0)),
                      w.Panel->Button(to)->size());
    QVERIFY(viewport->rect().contains(shown));
  }

  // Space on the focused button does what a click does: the lamp, the current step, Modified,
  // the row's repaint and the signal the window repaints on.
  void SpaceTogglesTheFocusedChannel() {
    MakeSequence(3);
    TPanelWindow w(*sequence_, 12);
    QVERIFY(QTest::qWaitForWindowActive(&w.Window));
    QSignalSpy rowChanged(model_.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy clicked(w.Panel, &TChannelPanel::ChannelClicked);
    w.Panel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.Panel->Button(0), Qt::Key_End);
    QWidget* last = w.Panel->Button(11);
    QCOMPARE(QApplication::focusWidget(), last);

    // Without a current step only the lamp flips.
    QTest::keyClick(last, Qt::Key_Space);
    QVERIFY(w.Panel->ChannelShownOn(11));
    QVERIFY(!sequence_->Modified);

    sequence_->SelectStep(1);
    w.Panel->RefreshChannelButtons();
    rowChanged.clear();
    QTest::keyClick(last, Qt::Key_Space);
    QCOMPARE(Bits(*sequence_->Step(1)), QString("000000000001"));
    QVERIFY(w.Panel->ChannelShownOn(11));
    QVERIFY(sequence_->Modified);
    QCOMPARE(rowChanged.count(), 1);
    QCOMPARE(rowChanged.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.last().at(0).toInt(), 11);
    QTest::keyClick(last, Qt::Key_Space);
    QCOMPARE(Bits(*sequence_->Step(1)), QString("000000000000"));
    QCOMPARE(QApplication::focusWidget(), last);
  }

  // With 1024 buttons in a panel of the design size, End and Home scroll to either end.
  void FocusScrollsTheFarButtonsIntoView() {
    MakeSequence(0);
    TPanelWindow w(*sequence_, 1024, kChannelPanelDesignHeight);
    QVERIFY(QTest::qWaitForWindowActive(&w.Window));
    QScrollBar* bar = w.Panel->ScrollArea()->verticalScrollBar();
    w.Panel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.Panel->Button(0), Qt::Key_End);
    QCOMPARE(QApplication::focusWidget(), w.Panel->Button(1023));
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(w.Panel->Button(1023), Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
  }

  void ChannelButtonClickEditsTheCurrentStep() {
    MakeSequence(3);
    TChannelPanel panel(*sequence_);
    panel.BuildChannelButtons(12);
    QSignalSpy rowChanged(model_.get(), &QAbstractItemModel::dataChanged);

    // Without a current step only the button flips.
    panel.Button(2)->click();
    QVERIFY(panel.ChannelShownOn(2));
    QVERIFY(!sequence_->Modified);
    QCOMPARE(rowChanged.count(), 0);

    sequence_->SelectStep(1);
    panel.RefreshChannelButtons();
    QVERIFY(!panel.ChannelShownOn(2));
    panel.Button(2)->click();
    panel.Button(11)->click();
    QCOMPARE(Bits(*sequence_->Step(1)), QString("001000000001"));
    QVERIFY(sequence_->Modified);
    QCOMPARE(rowChanged.count(), 2);
    QCOMPARE(rowChanged.at(0).at(0).value<QModelIndex>().row(), 1);
    panel.Button(2)->click();
    QCOMPARE(Bits(*sequence_->Step(1)), QString("000000000001"));

    // Refreshing shows another step, or the all-off step when none is current.
    sequence_->Step(0)->SetChannel(5, true);
    sequence_->SelectStep(0);
    panel.RefreshChannelButtons();
    for (int i = 0; i < 12; ++i) QCOMPARE(panel.ChannelShownOn(i), i == 5);
    TStep off(12);
    panel.SetOffStep(&off);
    sequence_->ClearSequence();
    panel.RefreshChannelButtons();
    for (int i = 0; i < 12; ++i) QVERIFY(!panel.ChannelShownOn(i));
  }

  void ChannelButtonHintsAreTheNames() {
    MakeSequence(0);
    TChannelPanel panel(*sequence_);
    panel.BuildChannelButtons(3);
    panel.SetChannelNameProvider([](int n) { return QString("Канал %1").arg(n); });
    QCOMPARE(panel.ChannelHint(2), QString("Канал 3"));
    QCOMPARE(panel.Button(2)->statusTip(), QString("Канал 3"));
    QVERIFY(panel.Button(2)->toolTip().isEmpty());
    panel.SetShowNamesHint(true);
    QCOMPARE(panel.Button(0)->toolTip(), QString("Канал 1"));
    panel.BuildChannelButtons(4);  // new buttons take the names too
    QCOMPARE(panel.Button(3)->toolTip(), QString("Канал 4"));
    QCOMPARE(panel.ChannelHint(4), QString());
    // A name with a "|" has a short part for the tooltip; the whole name stays the hint, whose
    // long part the status bar shows.
    panel.SetChannelNameProvider(
        [](int n) { return n == 1 ? QString("Свет|Свет в зале") : QString(); });
    QCOMPARE(panel.Button(0)->toolTip(), QString("Свет"));
    QCOMPARE(panel.ChannelHint(0), QString("Свет|Свет в зале"));
  }
};

QTEST_MAIN(TWidgetsTest)
#include "WidgetsTest.moc"
