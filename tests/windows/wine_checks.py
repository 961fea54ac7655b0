"""What the wine checks share: the project's folder and the wine session around them."""

import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def wine_session(action, prefix):
    """cmake/wine-session.sh: start keeps one wineserver and wine's services running for
    the prefix (one that runs already is kept), stop ends them."""
    subprocess.run([os.path.join(ROOT, "cmake", "wine-session.sh"), action, prefix],
                   check=action == "start")
