"""A display of its own for the scripts that drive the real program in a real window system.

Xvfb picks a free display number itself and tells it (-displayfd), so that several such runs, and
other work on the machine, never meet on one display; openbox manages its windows. Every process
started here is ended through its own handle, never by name: other programs on the machine, the
same program among them, are left alone.

    with xvfb_display.Display('1366x768') as display:
        subprocess.Popen([program], env=display.env)

Needs Xvfb and openbox (scripts/setup.sh installs them); python3's standard library only.
"""
import os
import shutil
import subprocess
import tempfile
import time


def start_server(size='1366x768'):
    """Starts Xvfb on a free display with one screen of SIZE ("WIDTHxHEIGHT") at 24 bits; gives
    the server's process and the display's name (":N")."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0',
                               f'{size}x24', '-nolisten', 'tcp'], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = os.read(read_end, 16).decode().strip()
    os.close(read_end)
    if not number:
        server.wait()
        raise RuntimeError('Xvfb did not start')
    return server, ':' + number


def answers(display, seconds=10):
    """Whether a client can connect to DISPLAY within SECONDS (xdotool asks its size)."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            done = subprocess.run(['xdotool', 'getdisplaygeometry'],
                                  env=dict(os.environ, DISPLAY=display), capture_output=True,
                                  timeout=5)
            if done.returncode == 0:
                return True
        except (OSError, subprocess.TimeoutExpired):
            pass
        time.sleep(0.2)
    return False


def stop(process, seconds=10):
    """Ends one process that this script started, through its handle."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    """Xvfb with openbox on a free display, and a home folder of its own for the program: its
    settings, recovery copies and recent files start empty and stay out of the user's.

    env is the environment for programs on the display. With clean=True the caller's XDG_ and QT_
    variables are left out, as on a desktop session of no particular kind. The home folder is
    removed at the end unless keep_home is set (set it to look at what went wrong)."""

    def __init__(self, size='1366x768', prefix='velmora-', clean=False):
        self.size = size
        self.home = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.home, 0o700)
        self.keep_home = False
        # A server that tells its display but then does not answer (seen once when several
        # started at the same moment) is started again, on another free display.
        for attempt in range(3):
            self.server, self.name = start_server(size)
            if answers(self.name):
                break
            stop(self.server)
        else:
            raise RuntimeError('Xvfb started but its display did not answer')
        base = os.environ
        if clean:
            base = {k: v for k, v in os.environ.items() if not k.startswith(('XDG_', 'QT_'))}
        self.env = dict(base, DISPLAY=self.name, HOME=self.home, LANG='C.UTF-8',
                        XDG_CONFIG_HOME=self.home + '/.config',
                        XDG_DATA_HOME=self.home + '/.local/share', XDG_RUNTIME_DIR=self.home)
        self.window_manager = subprocess.Popen(['openbox'], env=self.env,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
        time.sleep(1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        stop(self.window_manager)
        stop(self.server)
        if not self.keep_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def run(self, *args):
        """Runs a command on the display and gives its standard output."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=60).stdout.strip()

    def xdotool(self, *args):
        return self.run('xdotool', *args)

    def wait_window(self, pattern, seconds=20):
        """The newest visible window whose name matches PATTERN, or None after SECONDS."""
        end = time.time() + seconds
        while time.time() < end:
            found = self.xdotool('search', '--onlyvisible', '--name', pattern).split()
            if found:
                return found[-1]
            time.sleep(0.3)
        return None

    def screenshot(self, path, window='root'):
        """Saves the whole screen, or one window by its id, as an image (ImageMagick's import);
        False without ImageMagick."""
        if not shutil.which('import'):
            return False
        subprocess.run(['import', '-window', window, path], env=self.env, capture_output=True)
        return os.path.exists(path)
