#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

#include "docset/DocSet.h"

// The document tree: a set as the main window shows it, the page viewer pages through it and a
// print run walks it. One model for all three, so what is printed is what the tree shows.

// Image numbers of the tree's image list.
namespace TreeImage {
inline constexpr int Root = 0;
inline constexpr int Group = 1;
inline constexpr int SinglePage = 2;
inline constexpr int MultiPage = 3;
inline constexpr int Viewed = 4; // state image of a page a viewer has shown
inline constexpr int Annotated = 5;
inline constexpr int CanAnnotate = 12; // added to a form's image
inline constexpr int Attachment = -1;  // the desktop's icon of the attached file
} // namespace TreeImage

// Lower-case, then upper-case each letter a-z that starts the text or follows a blank.
QString TitleCase(const QString& text);
QString RootText(const TDocSet& set);
bool IsAttachmentForm(const TDocSetForm* form);

// One node. Every node but the root carries the form and page it stands for in `info`.
class TTreeNode {
public:
    QString text;
    TInfo info;
    bool viewed = false;
    TTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> children;

    bool IsRoot() const { return info.fNodeType == ntRoot; }
    bool HasData() const { return info.fForm != nullptr; }
    // A node whose parent is the root, or a top-level node without children (an attachment).
    bool IsFormNode() const;
    // The image as laid out: it follows the form's pages and annotations as they change.
    int Image() const;
    int Row() const;
    // Node is this node or lies below it.
    bool Holds(const TTreeNode* node) const;
    // The forms this node stands for: its own, or each borrower's of a group.
    std::vector<TDocSetForm*> Forms() const;
};

class TDocTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The node's image number, for views and tests.
    static constexpr int ImageRole = Qt::UserRole + 1;

    explicit TDocTreeModel(QObject* parent = nullptr);
    ~TDocTreeModel() override;

    // Lays the tree out for the set (each form made the set's current form in turn); nullptr
    // empties it. The set stays owned by the caller and must outlive the tree or be cleared.
    void Build(TDocSet* set);
    TDocSet* DocSet() const { return fSet; }

    // The desktop's icons, supplied by the window; without it there is no decoration.
    using TIconProvider = std::function<QIcon(int image, const TTreeNode& node)>;
    void SetIconProvider(TIconProvider provider) { fIcons = std::move(provider); }

    // Top-level nodes: the root, then the attachments.
    int TopLevelCount() const { return int(fTop.size()); }
    TTreeNode* TopLevel(int i) const { return fTop.at(size_t(i)).get(); }
    TTreeNode* Root() const { return fTop.empty() ? nullptr : fTop.front().get(); }
    // Tree order over every node, whatever a view has expanded.
    TTreeNode* Next(const TTreeNode* node) const;
    TTreeNode* Prev(const TTreeNode* node) const;
    TTreeNode* Last() const;
    // The first node whose form has this name (without regard to case); nullptr when none.
    TTreeNode* FindForm(const QString& name) const;

    QModelIndex IndexOf(const TTreeNode* node) const;
    TTreeNode* NodeAt(const QModelIndex& index) const;

    // Moves a form node before another one (an attachment before another attachment): the
    // set's forms follow, a group's borrowers stay together. False when the drop is refused.
    bool MoveForm(TTreeNode* dragged, TTreeNode* target);
    // The form node one place before (step -1) or after (step 1) a form node, of the same kind
    // (a form under the root, or an attachment); nullptr when there is none.
    TTreeNode* SiblingForm(const TTreeNode* node, int step) const;
    // A node for a form just attached to the set, at the end of the top level.
    TTreeNode* AddAttachment(TDocSetForm* form);
    // The user's new name of an attachment: the form's description; set and form become dirty.
    void RenameAttachment(TTreeNode* node, const QString& text);
    void SetViewed(TTreeNode* node);
    // The forms' flags, pages or annotations changed: fonts, colours and images are read anew.
    void FormsChanged();

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Forms are dragged onto other forms to move them (MoveForm does the move).
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

signals:
    // An attachment node was renamed in a view; the window decides whether the form follows.
    void attachmentRenamed(TTreeNode* node, const QString& text);

private:
    const std::vector<std::unique_ptr<TTreeNode>>& Siblings(const TTreeNode* node) const;

    TDocSet* fSet = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> fTop;
    TIconProvider fIcons;
};
