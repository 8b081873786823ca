#pragma once

/** How long a conversion may take before the converter is stopped. */
constexpr int defaultConversionTimeLimitMs = 300000;

/** How long a folder call (making the output folder, listing it) is waited for before the
    drop is given up. A folder on a healthy share, or in a cloud folder that fetches it,
    answers in seconds; Windows itself gives up on a share's server after 60 s (the SMB
    client's default session timeout), Linux's SMB client only once its 60 s echo interval
    has passed more than once, and a hard-mounted NFS share never does. A minute tells a slow folder from a dead one well
    inside the converter's own five minutes, and the window answers all the while. */
constexpr int defaultFolderWaitLimitMs = 60000;

/** How long a folder call may take before the window says what it waits for: longer than
    a local disk or a healthy share ever takes, short enough that a user who sees nothing
    happen is told why. */
constexpr int folderWaitNoticeMs = 1000;
