#pragma once

#include "drops/VSKDrop.h"

#include <QString>

class VeskDropsController;

// What a collection row asks of the tab that holds it.
class CollectionsTabContentViewDelegate
{
public:
    virtual ~CollectionsTabContentViewDelegate() = default;

    // The drops controller that serves the drop rows of every collection.
    virtual VeskDropsController* veskDropsController() = 0;
    // Opens the drop in the annotation editor.
    virtual void annotateDropWithDrop(const VSKDropRef& drop) = 0;
    // Deletes the collection with this slug.
    virtual void deleteDropWithCollectionSlug(const QString& slug) = 0;
};
