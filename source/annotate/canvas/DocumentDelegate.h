#pragma once

// What a document tells the editor window that shows it.
class DocumentDelegate
{
public:
    virtual ~DocumentDelegate() = default;
    // After every change-count update, with the change type (Document::ChangeType).
    virtual void didChangeDocument(unsigned changeType) = 0;
    // The close question's "Save": save to the service, then close.
    virtual void saveAndClose() {}
};
