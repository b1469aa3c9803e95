#include "gui/window/SpeedBarPlacement.h"

#include <QAction>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <string>
#include <vector>

#include "core/settings/IniStorage.h"
#include "core/settings/ToolBarLayout.h"
#include "gui/window/Commands.h"

namespace velkon {

namespace {

Qt::ToolBarArea AreaFor(int edge) {
  switch (edge) {
    case beBottom:
      return Qt::BottomToolBarArea;
    case beLeft:
      return Qt::LeftToolBarArea;
    case beRight:
      return Qt::RightToolBarArea;
    default:
      return Qt::TopToolBarArea;
  }
}

int EdgeFor(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::BottomToolBarArea:
      return beBottom;
    case Qt::LeftToolBarArea:
      return beLeft;
    case Qt::RightToolBarArea:
      return beRight;
    default:
      return beTop;
  }
}

void SaveSpeedBarLayout(QMainWindow& window, QToolBar& bar, IniStorage& storage) {
  TToolBarLayout layout;
  const Qt::ToolBarArea area = window.toolBarArea(&bar);
  layout.Position = EdgeFor(area);
  const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
  layout.Width = horizontal ? bar.height() : bar.width();
  for (const std::string& name : TCommands::SpeedBarButtonNames()) {
    auto* place = bar.findChild<QAction*>(QString::fromStdString(name) + "Place");
    auto* button = bar.findChild<QToolButton*>(QString::fromStdString(name));
    if (!place || !button || !place->isVisible()) continue;
    layout.Buttons.push_back({name, button->x(), button->y()});
  }
  SaveToolBarLayout(storage, layout);
}

}  // namespace

void RestoreSpeedBarLayout(QMainWindow& window, QToolBar& bar, IniStorage& storage) {
  const int screenDpi = window.screen() ? qRound(window.screen()->logicalDotsPerInch()) : 96;
  const std::vector<std::string>& names = TCommands::SpeedBarButtonNames();
  const TToolBarRestore restore =
      RestoreToolBarLayout(storage, EdgeFor(window.toolBarArea(&bar)), 96, screenDpi, names);
  window.addToolBar(AreaFor(restore.Position), &bar);
  if (!restore.ReplaceButtons) return;
  // Buttons keep the bar's own order; a stored place only decides whether a button is shown.
  std::vector<bool> shown(names.size(), false);
  for (const TToolButtonRestore& button : restore.Show)
    if (button.Index >= 0 && button.Index < static_cast<int>(names.size()))
      shown[button.Index] = true;
  for (size_t i = 0; i < names.size(); ++i)
    if (auto* place = bar.findChild<QAction*>(QString::fromStdString(names[i]) + "Place"))
      place->setVisible(shown[i]);
  TCommands::TidySpeedBarSeparators(&bar);
}

void RestoreBarsVisibility(QMainWindow& window, QToolBar& bar, IniStorage& storage) {
  bar.setVisible(storage.ReadBool(kSpeedBarVisibleKey, true));
  window.statusBar()->setVisible(storage.ReadBool(kStatusBarVisibleKey, true));
}

void SaveBars(QMainWindow& window, QToolBar& bar, IniStorage& storage) {
  SaveSpeedBarLayout(window, bar, storage);
  storage.WriteBool(kSpeedBarVisibleKey, !bar.isHidden());
  storage.WriteBool(kStatusBarVisibleKey, !window.statusBar()->isHidden());
}

}  // namespace velkon
