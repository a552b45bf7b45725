/*
 * Keeps a title's link records in step with the pointer: hoverTest finds the record under a point,
 * recolour switches the colours of its link, and LINK_OVER or LINK_DOWN is dispatched. The records
 * are refilled through richTextLinks, with richTextWillRefill called first, so mCurrLink, a
 * position in that list, holds only until the next refill. The text fields hung on the records are
 * drawn, recoloured and freed here.
 */
#include "ui/QXRichTextField.h"

#include "core/QXEvent.h"
#include "core/QXLifetime.h"
#include "core/QXMouseEvent.h"
#include "core/QXUIEvent.h"
#include "display/QXInsets.h"
#include "ui/QXTextField.h"

QX_DEFINE_TYPE(QXRichTextField, QXComponent)

namespace {

QXTextField* linkField(const QXRichTextLink& record)
{
    return static_cast<QXTextField*>(record.textField);
}

}  // namespace

QXRichTextField::QXRichTextField()
{
    setTitleText(" ");
    if (QXTextField* title = getTitle())
        title->setRichOwner(this);
}

QXRichTextField::~QXRichTextField()
{
    freeLinkFields();
}

void QXRichTextField::dispose()
{
    releaseLinkRect();
    QXComponent::dispose();
}

// The records stay in the list with a null textField, so a second call, as from dispose and then
// the destructor, finds nothing left to free.
void QXRichTextField::freeLinkFields()
{
    for (QXRichTextLink& record : mLinks) {
        if (QXTextField* field = linkField(record)) {
            field->dispose();
            QXLifetime::free(field);
        }
        record.textField = nullptr;
    }
}

void QXRichTextField::setTitleArea(const std::string& text)
{
    QXComponent::setTitleArea(text);
    for (QXRichTextLink& record : mLinks)
        if (QXTextField* field = linkField(record))
            field->setInsets(mTitleArea);
}

void QXRichTextField::richTextWillRefill()
{
    // The current link is dropped without an event; the next pointer move
    // finds it again in the new list.
    mCurrLink = -1;
    freeLinkFields();
}

int QXRichTextField::getCurrLinkID() const
{
    // The link number stored in the record, not its position in the list.
    return mCurrLink >= 0 ? mLinks[static_cast<std::size_t>(mCurrLink)].index : -1;
}

QXRectangle QXRichTextField::getCurrLinkRect() const
{
    if (mCurrLink < 0)
        return QXRectangle();
    const QXRichTextLink& record = mLinks[static_cast<std::size_t>(mCurrLink)];
    // The record's own coordinates, without the title insets that hoverTest adds before comparing
    // with a pointer.
    return QXRectangle(record.x, record.y, record.width, record.height);
}

std::string QXRichTextField::getCurrLinkSrc() const
{
    return mCurrLink >= 0 ? mLinks[static_cast<std::size_t>(mCurrLink)].source.str() : std::string();
}

void QXRichTextField::releaseLinkRect()
{
    // Reset together with the list: the getters index mLinks with no range check, so the index
    // must not outlive the records.
    mCurrLink = -1;
    freeLinkFields();
    mLinks.clear();
}

void QXRichTextField::render(QXRenderStateStack* stack)
{
    // The base draws first, so the link fields end up on top.
    QXComponent::render(stack);
    for (QXRichTextLink& record : mLinks) {
        QXTextField* field = linkField(record);
        if (!field)
            continue;
        field->prepareRender();
        field->render(stack);
    }
}

void QXRichTextField::recolour(int linkNumber, bool hover)
{
    // Matches by link number, not list position: records sharing a number change colour together.
    for (QXRichTextLink& record : mLinks) {
        QXTextField* field = linkField(record);
        if (record.index != linkNumber || !field)
            continue;
        const QXTextFormat& format = field->getTextFormat();
        const int colour = hover ? record.hoverColor : record.normalColor;
        field->setTextColor(static_cast<unsigned int>(colour), format.shadowColor, format.bkColor, false);
    }
}

void QXRichTextField::hoverTest(const QXPoint& point)
{
    QXTextField* title = getTitle();
    QXInsets* insets = title ? title->getInsets() : nullptr;
    // Insets are cut to whole units: a record at x 10, 30 wide, under a left inset of 4.7 is hit
    // from 14 up to, but not including, 44.
    const float ox = insets ? static_cast<float>(static_cast<int>(insets->left)) : 0.0f;
    const float oy = insets ? static_cast<float>(static_cast<int>(insets->top)) : 0.0f;
    int hit = -1;
    for (std::size_t i = 0; i < mLinks.size(); ++i) {
        const QXRichTextLink& r = mLinks[i];
        if (r.x + ox <= point.x && point.x < r.x + ox + r.width && r.y + oy <= point.y &&
            point.y < r.y + oy + r.height) {
            hit = static_cast<int>(i);
            break;
        }
    }
    // Staying on the same record announces nothing; a miss goes on, to take the hover colour off
    // the old link.
    if (hit >= 0 && hit == mCurrLink)
        return;
    if (mCurrLink >= 0)
        recolour(mLinks[static_cast<std::size_t>(mCurrLink)].index, false);
    mCurrLink = hit;
    if (hit < 0)
        return;
    recolour(mLinks[static_cast<std::size_t>(hit)].index, true);
    // Dispatched last, with mCurrLink already set, so a listener can query the new link and no
    // member is touched afterwards.
    QXEvent event(this, QXUIEvent::LINK_OVER);
    dispatch(&event);
}

void QXRichTextField::onMouseDown(QXMouseEvent* event, const QXPoint& point)
{
    // The base handler may end with this widget deleted, hence the weak reference. Testing on a
    // press as well makes a link current without a move before it.
    QXWeakRef<QXRichTextField> self(this);
    QXComponent::onMouseDown(event, point);
    if (self)
        hoverTest(point);
}

void QXRichTextField::onMouseMove(QXMouseEvent*, const QXPoint& point)
{
    hoverTest(point);
}

void QXRichTextField::onMouseOut(QXMouseEvent* event, const QXPoint& point)
{
    QXWeakRef<QXRichTextField> self(this);
    QXComponent::onMouseOut(event, point);
    if (!self || mCurrLink < 0)
        return;
    recolour(mLinks[static_cast<std::size_t>(mCurrLink)].index, false);
    mCurrLink = -1;
}

void QXRichTextField::onClick(QXMouseEvent* event, const QXPoint& point)
{
    // Relies on the link left current by the last press or move; the point itself is not tested
    // again.
    QXWeakRef<QXRichTextField> self(this);
    QXComponent::onClick(event, point);
    if (!self || mCurrLink < 0)
        return;
    QXEvent linkDown(this, QXUIEvent::LINK_DOWN);
    dispatch(&linkDown);
}
