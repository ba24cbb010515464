/*
 * Finds the TInfo a tree node carries and walks a QTreeWidget in pre-order, visiting every node
 * whether or not it is expanded. NextNode and PrevNode are inverses over the same order.
 */
#pragma once

#include "docset/DocSet.h"

#include <QTreeWidgetItem>

// The TInfo a tree node carries (the tree owns it through the main window), or nullptr.
inline TInfo* NodeInfo(const QTreeWidgetItem* item) {
    // The pointer is kept as a void* in the Qt::UserRole data of column 0.
    return item ? static_cast<TInfo*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Tree order over every node, whatever is expanded.
inline QTreeWidgetItem* NextNode(QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    if (item->childCount() > 0)
        return item->child(0);
    // With no children, climb ancestors until one has a following sibling; past the last top-level
    // item this gives nullptr.
    while (item) {
        QTreeWidgetItem* parent = item->parent();
        QTreeWidget* tree = item->treeWidget();
        const int index = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        if (index + 1 < count)
            return parent ? parent->child(index + 1) : tree->topLevelItem(index + 1);
        item = parent;
    }
    return nullptr;
}

inline QTreeWidgetItem* PrevNode(QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    QTreeWidgetItem* parent = item->parent();
    QTreeWidget* tree = item->treeWidget();
    const int index = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    // A first child steps back to its parent; the first top-level item has none, so it gets
    // nullptr.
    if (index == 0)
        return parent;
    QTreeWidgetItem* prev = parent ? parent->child(index - 1) : tree->topLevelItem(index - 1);
    // The previous sibling's deepest last descendant comes just before this node in pre-order.
    while (prev->childCount() > 0)
        prev = prev->child(prev->childCount() - 1);
    return prev;
}
