#!/bin/sh
# Resets the privacy permissions held for Kivra. On this system no permission
# is tied to the certificate a copy is signed with, so there is nothing to reset.
exit 0
