#pragma once

#include <QList>

#include <functional>

// A list of integers (the wave peaks of a file) that says when it changed.
class TIntegerList {
public:
  int Count() const { return int(items_.size()); }
  int Items(int i) const { return items_.at(i); }
  const QList<int> &Lista() const { return items_; }
  void Add(int valor) {
    items_.append(valor);
    Avisa();
  }
  void Clear() {
    items_.clear();
    Avisa();
  }
  // Replaces every item, with one notice.
  void Asigna(const QList<int> &items) {
    items_ = items;
    Avisa();
  }
  // The largest of 0 and all items.
  int Max() const {
    int m = 0;
    for (int v : items_)
      m = std::max(m, v);
    return m;
  }
  // Fires after every Add, Clear and Asigna.
  std::function<void()> OnChange;

private:
  void Avisa() {
    if (OnChange)
      OnChange();
  }
  QList<int> items_;
};
