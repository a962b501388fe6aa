"""Debian's Chromium, headless, driven through its ChromeDriver by Selenium: for the test of the
report page and the README's screenshot of it."""
from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start(scripting=True, width=1200, height=900):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    # No sandbox: CI runs as root, where Chromium's sandbox refuses to start.
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     f"--window-size={width},{height}", "--hide-scrollbars"):
        options.add_argument(argument)
    if not scripting:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    # The driver is named, so that Selenium never looks for one to download.
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
