"""What the archiver does with a certificate database that it cannot read."""

CANNOT_OPEN_CERTIFICATE = 71


def test_a_damaged_database_is_named_by_the_runs_that_need_it(brevikc, peer, work, home):
    (work / "file").write_text("content")
    peer("openssl", "req", "-x509", "-noenc", "-newkey", "rsa:2048", "-subj", "/CN=ann", "-keyout", "key", "-out", "ann")
    brevikc("-add", "-recipient=#ann", "secret.zip", "file")
    database = home / "certificates.db"
    database.write_bytes(b"junk" * 1000)

    brevikc("-add", "plain.zip", "file")
    for arguments in (["-listcertificates"], ["-add", "-recipient=ann", "new.zip", "file"]):
        assert str(database) in brevikc(*arguments, status=CANNOT_OPEN_CERTIFICATE).text.replace("\n", "")
    assert "certificate database" in brevikc("-test", "secret.zip", status=CANNOT_OPEN_CERTIFICATE).text
