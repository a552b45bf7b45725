#pragma once

#include <string>
#include <vector>

#include "core/QXRectangle.h"
#include "ui/QXComponent.h"
#include "ui/QXRichTextOwner.h"

// A component whose title is rich text with live links: the link under the
// pointer becomes current, takes its hover colour and is announced with
// LINK_OVER; a click on it with LINK_DOWN. The render context fills the link
// list at every rasterisation of the title; this widget owns the list and
// the text fields of its hover-coloured runs.
class QXRichTextField : public QXComponent, public QXRichTextOwner {
    QX_DECLARE_TYPE(QXRichTextField)
public:
    QXRichTextField();
    // Frees the link text fields.
    ~QXRichTextField() override;

    void dispose() override;
    void render(QXRenderStateStack* stack) override;
    // The link runs' fields share the title area: they follow it, so none
    // keeps a record the area let go.
    void setTitleArea(const std::string& text) override;
    void onMouseDown(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseMove(QXMouseEvent* event, const QXPoint& point) override;
    void onMouseOut(QXMouseEvent* event, const QXPoint& point) override;
    void onClick(QXMouseEvent* event, const QXPoint& point) override;

    std::vector<QXRichTextLink>& richTextLinks() override { return mLinks; }
    QXInsets* richTextTitleArea() override { return mTitleArea; }
    void richTextWillRefill() override;

    int getCurrLinkID() const;
    // A copy: the record it comes from lives only until the next
    // rasterisation. Empty flag set when there is no current link.
    QXRectangle getCurrLinkRect() const;
    bool hasCurrLink() const { return mCurrLink >= 0; }
    std::string getCurrLinkSrc() const;
    void releaseLinkRect();
    const std::vector<QXRichTextLink>& getLinks() const { return mLinks; }

private:
    void hoverTest(const QXPoint& point);
    void recolour(int linkNumber, bool hover);
    void freeLinkFields();

    std::vector<QXRichTextLink> mLinks;
    // Index into mLinks of the current link; -1 none.
    int mCurrLink = -1;
};
