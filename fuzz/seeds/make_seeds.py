#!/usr/bin/env python3
"""Writes the committed seed corpora of the fuzz targets (fuzz/corpus/<target>/).

The records and settings seeds are small answers shaped like the test
fixtures; each file's first byte selects what the target reads."""
import hashlib, os, sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "corpus")

CHAPTER = '{"id":1,"revelation_place":"makkah","name_simple":"Al-Fatihah","name_arabic":"الفاتحة","verses_count":7,"translated_name":{"language_name":"english","name":"The Opener"}}'
VERSE = '{"id":1,"verse_number":1,"verse_key":"1:1","text_uthmani":"بِسْمِ","translations":[{"id":1,"resource_id":20,"text":"In the Name<sup foot_note=\\"1\\">1</sup>"}]}'
RECORDS = {
    0: ['{"chapters":[' + CHAPTER + ']}', '{"chapters":[[2,"madinah","Al-Baqarah","البقرة",286]]}'],
    1: ['{"verses":[' + VERSE + '],"pagination":{"per_page":50,"current_page":1,"next_page":2,"total_pages":6}}',
        '{"verses":[],"pagination":{"next_page":null}}'],
    2: ['{"verses":[{"id":1,"verse_key":"1:1","text_uthmani":"بِسْمِ"}]}'],
    3: ['{"translations":[{"resource_id":20,"text":"In the Name"}],"meta":{"x":[1,{"y":null}]}}'],
    4: ['{"verses":[{"id":1,"verse_key":"1:1","text_uthmani_tajweed":"بِسْمِ <tajweed class=\\"ham_wasl\\">ٱ</tajweed>"}]}'],
    5: ['{"verses":[{"verse_key":"2:255","words":[{"id":1,"position":1,"audio_url":"wbw/002_255_001.mp3","text_uthmani":"ٱللَّهُ"}]}],"pagination":{"next_page":null}}'],
    6: ['{"search":{"query":"mercy","total_results":1,"current_page":1,"total_pages":1,"results":[{"verse_key":"1:3","text":"ٱلرَّحْمَـٰنِ","translations":[{"text":"the Most Merciful","name":"Clear","language_name":"english"}]}]}}'],
    7: ['{"recitations":[{"id":7,"reciter_name":"Mishari","style":null,"translated_name":{"name":"Mishari"}}]}',
        '{"recitations":[[1,"A",{"name":"A"}]]}'],
    8: ['{"audio_file":{"id":1,"chapter_id":1,"audio_url":"https://download.example/7/001.mp3","file_size":1.5e6}}'],
    9: ['{"audio_files":[{"verse_key":"1:1","url":"//verses.example/1/001001.mp3"}],"pagination":{"next_page":null}}'],
    10: ['{"code":200,"data":{"timings":{"Fajr":"05:12","Dhuhr":"12:22","Asr":"15:47 (+04)","Maghrib":"18:16","Isha":"19:31"},"date":{"hijri":{"date":"24-09-1447","weekday":{"ar":"\\u0627\\u0644\\u0633"}},"gregorian":{"date":"14-03-2026"}}},"meta":{"latitude":25.2048493}}'],
    11: ['{"a":[1,-2,3.5e-3,true,false,null,"\\ud83d\\ude00"],"b":{"c":{}}}', '[[[[[]]]]]', '"text"', '-0', '1E400'],
}

SETTINGS_FILE = ('{\n  "city": "Dubai",\n  "country": "UAE",\n  "method": 2,\n  "theme": "dark",\n'
                 '  "reminders_enabled": false,\n  "reminder_minutes": 10,\n  "last_surah": 1,\n'
                 '  "reciter_id": 7,\n  "tajweed_enabled": false,\n  "translations_enabled": true,\n'
                 '  "prayer_notifications_enabled": false,\n  "selected_azan": "Makkah",\n  "azan_volume": 0.5\n}')
SETTINGS = [
    (0, SETTINGS_FILE),
    (0, '["القاهرة","مصر",5,"light",true,15,36,7003,true,false,true,"Egypt",1]'),
    (0, '{"city":"a\\"b","country":"\\u00e9","method":4294967295,"theme":"","reminders_enabled":true,'
        '"reminder_minutes":0,"last_surah":114,"reciter_id":7010,"tajweed_enabled":true,"translations_enabled":false,'
        '"prayer_notifications_enabled":true,"selected_azan":"Madinah","azan_volume":-3.5e-2,"extra":[{"x":[[]]}]}\n'),
    (1, '{"city":"Cairo","azanVolume":0.35,"reminderMinutes":5,"tajweedEnabled":true}'),
    (1, '{"azanVolume":1e39,"method":-1,"theme":7}'),
    (1, '{"azanVolume":-0,"selectedAzan":"\\ud83d\\ude00"}'),
]

APP = ["/", "/index.html", "/home", "/home/", "/surah/5?verse=5:3&play=true", "/surah/%35", "/nowhere",
       "/nested/", "/x/y", "/%2541", "/a%20b", "/quran.png#x", "//home", "/index.html/"]

HEADS = [
    b"\x01\x00GET /s/%2Ftmp%2Fa.mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-99, 200-, -5\r\n",
    b"\x00\x10GET / HTTP/1.0\r\nrange: bytes=5-1\r\nConnection: keep-alive\r\n",
    b"\x80\xff\xff\xff\xff\xff\xff\xff\xffHEAD /x HTTP/1.1\r\nRange:bytes=18446744073709551614-\r\n",
    b"\x00\x00bytes=0-0",
]

SCOPE = [b"@/data/audio/001_7.mp3", b"@/data/audio/sub/002_7.mp3\nbytes=0-3,5-", b"@/data/audio/a%20b%25.mp3",
         b"@/data/audio/link_out.mp3", b"@/data/audio/dirlink/x.mp3", b"@/data/audio/../config.json",
         b"@/data/audio/%2e%2e/config.json", b"@/data/audiox.mp3", b"@/data/audio/abs_link",
         b"@/data/audio/inner_link.mp3\nbytes=-4", b"@/data/audio/dotted_link", b"@/data/audio/pipe.mp3",
         b"@/data/audio/sub/..%2F..%2Fconfig.json", b"@%2Fdata%2Faudio%2F001_7.mp3"]

DEEP = "d/" * 24
RULES = [b"@/data/audio/001_7.mp3\nbytes=0-3", b"!@/data/audio_link/sub/002_7.mp3", b"@/data/audio/chain/l0\nbytes=-4",
         b"@/data/audio/out/o0", b"@/data/audio/far/f17", b"@/data/audio/loop_a", b"@/data/audio/climb_inside",
         b"@/data/audio/climb_out", b"!@/data/audio/link_out.mp3", b"@/data/audio/dirlink/x.mp3",
         ("@/data/audio/" + DEEP + "deep.mp3\nbytes=1-2,4-").encode(),
         ("@/data/audio/" + DEEP + "up_inside.mp3").encode(), ("@/data/audio/" + DEEP + "up_outside.mp3").encode(),
         ("@/data/audio/" + DEEP + "../" * 25 + "config.json").encode(),
         ("@/data/audio/" + DEEP + "%2e%2e/" * 24 + "001_7.mp3").encode(),
         ("@/data/audio/" + "x/" * 1500 + "a.mp3").encode(),
         b"@/data/audio/inner_link.mp3\nbytes=" + b",".join(b"%d-%d" % (i, i) for i in range(40)),
         b"@/data/audio/001_7.mp3\nbytes=" + b",".join(b"-%d" % i for i in range(1, 33)),
         b"@/data/audio/pipe.mp3", b"@/data/audiox.mp3", b"/etc/passwd", b"@%2Fdata%2Faudio%2F001_7.mp3"]

TEXT = [
    (0, "ascii and العربية".encode()), (0, b"\xc3\x28\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80"),
    (1, b"ok\xf0\x9f\x98\x80\xf0\x9f\x98\xe2\x82"), (2, b"+0004294967295"), (2, b"4294967296"),
    (3, b"001_7.mp3"), (3, b"1234_7.mp3\n"), (3, b"007_007_7001.mp3.mp3\n\n\n\n\n\n\n"),
    (4, "\u3000 \tword\u2028 rest\u00a0".encode()), (5, "a b&c=d/é~".encode()),
    (6, b"//cdn.example/x.mp3"), (6, b"wbw/001_001_001.mp3"), (6, b"/wbw/x.mp3"),
]


def write(target, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(d, hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
        f.write(data)


def main():
    for sel, bodies in RECORDS.items():
        for b in bodies:
            write("fuzz_records", bytes([sel]) + b.encode())
    for sel, t in SETTINGS:
        write("fuzz_settings", bytes([sel]) + t.encode())
    for a in APP:
        write("fuzz_app_lookup", b"\x00" + a.encode())
    write("fuzz_app_lookup", b"\x01vantorelle://app/home?x")
    write("fuzz_app_lookup", b"\x01other://app/home")
    for h in HEADS:
        write("fuzz_asset_head", h)
    for s in SCOPE:
        write("fuzz_asset_scope", s)
    for r in RULES:
        write("fuzz_asset_rules", r)
    for sel, t in TEXT:
        write("fuzz_text", bytes([sel]) + t)


if __name__ == "__main__":
    sys.exit(main())
