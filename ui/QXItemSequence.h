#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class QXCheckBox;
struct QXItemSlot;

// The ordered items of a list or a tree item. A game fills a list from a
// data file of tens of thousands of rows and then reads, selects and
// removes them one by one from either end: every operation here costs the
// log of the count, never a walk of the items. The items sit in a balanced
// tree in their order (a treap by random priority), each subtree counting
// its items and their selections, and every item keeps the slots that hold
// it, so an item is found without a search and an item being deleted leaves
// every sequence at once: the indices close up over it before the script's
// next call.
class QXItemSequence {
public:
    // The owner of a sequence (the list or tree item) hears what happens to
    // its items outside its own calls. No event reaches a script from here:
    // the item may be inside its destructor.
    class Holder {
    public:
        // The item at index is being deleted; it has left the sequence.
        virtual void itemGone(int index) = 0;
        // The item's selection, or a selection below it, changed.
        virtual void itemSelectionChanged(QXCheckBox* item) = 0;
        // The item's height changed without a RESIZE of its own (a child of
        // a tree item was deleted).
        virtual void itemResized(QXCheckBox* item) = 0;

    protected:
        ~Holder() = default;
    };

    explicit QXItemSequence(Holder* holder);
    // The items let go of their slots; they are neither freed nor told.
    ~QXItemSequence();
    QXItemSequence(const QXItemSequence&) = delete;
    QXItemSequence& operator=(const QXItemSequence&) = delete;

    int size() const;
    // Null when the index is out of range.
    QXCheckBox* at(int index) const;
    // -1 when the item is not in this sequence.
    int indexOf(const QXCheckBox* item) const;
    bool contains(const QXCheckBox* item) const { return slotOf(item) != nullptr; }
    // A number the holder keeps with each item while the item is here (0
    // once inserted, and for an item not here): what the holder last did to
    // it, with no table of its own to keep up.
    std::uint32_t markOf(const QXCheckBox* item) const;
    void setMark(const QXCheckBox* item, std::uint32_t mark);
    // Before the index, 0 to size(); the item must not be in the sequence.
    void insert(int index, QXCheckBox* item);
    // The index must be in range.
    void erase(int index);
    // Empties the sequence; answers its items in order.
    std::vector<QXCheckBox*> takeAll();

    // The first selected item and its index; null and -1 when none.
    QXCheckBox* firstSelected(int* index = nullptr) const;
    bool anySelected() const;
    // In order, with their indices, the items a deselection reaches: the
    // selected ones and those holding a selection below them, or answering
    // to setSelected(false) whatever their state (QXCheckBox::holdsSelection).
    std::vector<std::pair<int, QXCheckBox*>> selectionHolders() const;

    // Visits the items in order; f must not change the sequence.
    template <class F>
    void forEach(F&& f) const
    {
        if (const std::vector<QXCheckBox*>* items = inOrder()) {
            int index = 0;
            for (QXCheckBox* item : *items)
                f(index++, item);
            return;
        }
        forEachInTree(f);
    }
    // The same walk along the tree, allocating nothing (for destructors).
    template <class F>
    void forEachInTree(F&& f) const
    {
        int index = 0;
        for (const QXItemSlot* slot = first(); slot; slot = next(slot))
            f(index++, itemOf(slot));
    }
    // The items in order in one block, for the walks a frame makes over all
    // of them (a step along the tree is a miss of the cache): made at the
    // first walk after a change, kept while nothing changes. Null when there
    // was no memory for it.
    const std::vector<QXCheckBox*>* inOrder() const;

    // Bumped by every insertion and removal: a walk that calls out (into
    // listeners that may change the sequence) finds its place again when it
    // moved.
    std::uint32_t version() const { return mVersion; }
    // A cursor over the items in order: cheap steps while the sequence is
    // unchanged, an index lookup after a change.
    class Cursor {
    public:
        Cursor(const QXItemSequence& sequence, int index);
        QXCheckBox* item();
        int index() const { return mIndex; }
        void advance();

    private:
        // The sequence changed: from here on the cursor steps along the
        // tree (the block would be made again at every change).
        void takeUp();

        const QXItemSequence& mSequence;
        const std::vector<QXCheckBox*>* mBlock = nullptr;
        const QXItemSlot* mSlot = nullptr;
        int mIndex = 0;
        std::uint32_t mVersion = 0;
    };

    // Called by QXCheckBox: the item is being deleted (it leaves every
    // sequence, whose holders hear of it), its selection changed (every
    // sequence reads it again and its holders hear of it), or its height
    // changed with no RESIZE (its holders hear of it).
    static void itemDeleted(QXCheckBox* item);
    static void selectionChanged(QXCheckBox* item);
    static void heightChanged(QXCheckBox* item);
    // Reads the item's selection again in every sequence holding it,
    // telling no holder.
    static void refresh(QXCheckBox* item);

private:
    QXItemSlot* slotOf(const QXCheckBox* item) const;
    static QXCheckBox* itemOf(const QXItemSlot* slot);
    const QXItemSlot* first() const;
    static const QXItemSlot* next(const QXItemSlot* slot);
    const QXItemSlot* slotAt(int index) const;
    static int rankOf(const QXItemSlot* slot);
    void eraseSlot(QXItemSlot* slot);
    // Frees every slot; allocates nothing.
    void clear();
    static void readState(QXItemSlot* slot);
    // Takes the slot out of its item's list of slots.
    static void forget(QXCheckBox* item, QXItemSlot* slot);
    std::uint32_t nextPriority();

    Holder* mHolder;
    QXItemSlot* mRoot = nullptr;
    std::uint32_t mSeed = 0x9E3779B9u;
    std::uint32_t mVersion = 0;
    mutable std::vector<QXCheckBox*> mBlock;
    mutable std::uint32_t mBlockVersion = 0;
    mutable bool mBlockMade = false;
};
