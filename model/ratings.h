#pragma once
// Derives the rating variables from `DriveType` and `OptClass50Hz`, and resets the caption.
void SetDriveRatings();
